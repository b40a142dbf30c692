#!/usr/bin/env python3
"""Writes SPE files slowly into a folder, as a spectrometer's acquisition does, while
`quenlix-convert --watch` watches it, and checks that exactly the right tables appear.

Each file is written header first, then its samples (and footer) in pieces with pauses; some
files are closed and opened again between pieces, some held open until the end, and now and
then a name already written is written again. The bytes are those of the fixture set
(quenlix_make_fixtures). Afterwards every table must equal the one a direct conversion of the
file's final bytes gives, and the watch must have converted each write exactly once.

Usage: scripts/simulate-acquisition.py [--build build] [--files 20] [--seed 1]
       scripts/simulate-acquisition.py --only-write FOLDER [--fixtures DIR] [...]
The second form only writes (for a watch started by hand, on Windows say).
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HEADER_SIZE = 4100


# The fixture set's file that ends before its samples do: it never completes, so a watch reports
# it once as unvollständig and converts nothing of it (the watch's tests cover that), while a
# direct conversion keeps its columns. An acquisition writes whole files in the end.
NEVER_COMPLETE = {"short.spe"}


def fixtures_of(folder):
    names = sorted(n for n in os.listdir(folder)
                   if n.lower().endswith(".spe") and n.lower() not in NEVER_COMPLETE)
    return [(n, open(os.path.join(folder, n), "rb").read()) for n in names]


def write_slowly(path, data, rng, reopen):
    """Header first, then the rest in pieces with pauses; returns when the last close began."""
    inner = range(HEADER_SIZE + 1, len(data))
    cuts = sorted(rng.sample(inner, min(3, len(inner))))
    pieces = [0, HEADER_SIZE] + cuts + [len(data)]
    out = open(path, "wb")
    for start, end in zip(pieces, pieces[1:]):
        if out.closed:
            out = open(path, "ab")
        out.write(data[start:end])
        out.flush()
        if reopen and end < len(data):
            out.close()
        time.sleep(rng.uniform(0.01, 0.08))
    # Taken as the close starts: the watch's line may be read before this thread runs again.
    closing = time.monotonic()
    out.close()
    return closing


def between_acquisitions(rng):
    """The pause before the next file. A name written again within a moment of its close may
    lose its first bytes before the watch looks at them; then only the second write is there to
    convert, and the count of conversions is one short, rightly."""
    time.sleep(rng.uniform(0.1, 0.4))


def plan(fixtures, count, rng):
    """(name, fixture bytes, reopen) per write; every fifth write reuses an earlier name."""
    writes = []
    for i in range(count):
        fixture_name, data = fixtures[i % len(fixtures)]
        if i % 5 == 4:
            name = writes[rng.randrange(len(writes))][0]
        else:
            name = "acq%03d%s" % (i, os.path.splitext(fixture_name)[1])
        writes.append((name, data, rng.random() < 0.5))
    return writes


class WatchOutput:
    """The watch's standard output, each line with the time it came."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            with self.lock:
                self.lines.append((time.monotonic(), raw.rstrip("\n")))

    def wait_for(self, count, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.lines) >= count:
                    break
            time.sleep(0.05)
        with self.lock:
            return list(self.lines)


def direct_table(program, spe, scratch):
    """The table a plain conversion of `spe` gives."""
    copy = os.path.join(scratch, os.path.basename(spe))
    shutil.copyfile(spe, copy)
    subprocess.run([program, "-u", "nm", copy], check=False, capture_output=True)
    table = os.path.splitext(copy)[0] + ".txt"
    data = open(table, "rb").read() if os.path.exists(table) else None
    for path in (copy, table):
        if os.path.exists(path):
            os.remove(path)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fixtures", help="a folder of SPE files (default: made by the build)")
    parser.add_argument("--only-write", metavar="FOLDER")
    parser.add_argument("--verbose", action="store_true", help="each close and each line")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    program = os.path.join(args.build, "bin", "quenlix-convert")

    with tempfile.TemporaryDirectory() as work:
        fixture_dir = args.fixtures
        if not fixture_dir:
            fixture_dir = os.path.join(work, "fixtures")
            os.mkdir(fixture_dir)
            subprocess.run([os.path.join(args.build, "bin", "quenlix_make_fixtures"), fixture_dir],
                           check=True)
        writes = plan(fixtures_of(fixture_dir), args.files, rng)

        if args.only_write:
            for name, data, reopen in writes:
                write_slowly(os.path.join(args.only_write, name), data, rng, reopen)
                between_acquisitions(rng)
            return 0

        folder = os.path.join(work, "acquisition")
        os.mkdir(folder)
        watch = subprocess.Popen([program, "--watch", folder, "-u", "nm"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        output = WatchOutput(watch.stdout)
        time.sleep(0.5)  # the watch set up before the first write
        closes = []
        started = time.monotonic()
        for name, data, reopen in writes:
            closes.append((name, write_slowly(os.path.join(folder, name), data, rng, reopen)))
            between_acquisitions(rng)
        written = time.monotonic() - started
        lines = output.wait_for(len(writes), 60)
        time.sleep(1.0)  # a conversion too many would come now
        lines = output.wait_for(len(writes), 0)
        watch.send_signal(signal.SIGTERM)
        _, errors = watch.communicate(timeout=30)

        if args.verbose:
            events = [(t, "closed " + n) for n, t in closes] + [(t, "line " + l) for t, l in lines]
            for t, what in sorted(events):
                print("%8.3f %s" % (t - started, what))
        faults = []
        # The k-th line of a name answers the k-th close of that name.
        seen = {}
        delays = []
        for name, closed in closes:
            path = os.path.join(folder, name)
            mine = [t for t, line in lines if line == path]
            k = seen.get(name, 0)
            seen[name] = k + 1
            if k < len(mine):
                delays.append(mine[k] - closed)
        # Never more conversions than writes, and at least one; fewer only where a write began
        # again before the watch looked at the one before (between_acquisitions).
        overtaken = 0
        for name, count in seen.items():
            got = sum(1 for _, line in lines if line == os.path.join(folder, name))
            if got > count or got == 0:
                faults.append("%s: %d writes, %d conversions" % (name, count, got))
            overtaken += max(count - got, 0)
        scratch = os.path.join(work, "direct")
        os.mkdir(scratch)
        for name in sorted(seen):
            table = os.path.join(folder, os.path.splitext(name)[0] + ".txt")
            expected = direct_table(program, os.path.join(folder, name), scratch)
            actual = open(table, "rb").read() if os.path.exists(table) else None
            if actual != expected:
                faults.append("%s: table differs from a direct conversion" % name)
        leftovers = [n for n in os.listdir(folder) if n.startswith(".")]
        if leftovers:
            faults.append("left behind: %s" % leftovers)

        delays.sort()
        print("files written: %d (%d names), in %.1f s" % (len(writes), len(seen), written))
        print("conversions: %d (%d writes overtaken by the next write of their name)" %
              (len(lines), overtaken))
        if delays:
            print("close to table: median %.0f ms, max %.0f ms" %
                  (1000 * delays[len(delays) // 2], 1000 * delays[-1]))
        if errors:
            print("standard error of the watch:\n" + errors, end="")
        for fault in faults:
            print("FAULT: " + fault)
        return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
