#!/usr/bin/env python3
"""How soon a batch ends once a stop is asked for, on one large file.

Usage: bench/stop_latency.py [--bin DIR] [--gib G] [--pixels P] [--after S,...]

  --bin     the folder of quenlix_scaling_file and quenlix_stop_latency (default
            build-bench/bin, configured with -DQUENLIX_BUILD_BENCH=ON)
  --gib     size of the file's samples in GiB (default 2)
  --pixels  pixels per frame (default 1340: the frames of a visible-range spectrometer)
  --after   seconds after the start at which the stop is asked for (default 0.5,2,5,10)

The file is written into a temporary folder under $TMPDIR by quenlix_scaling_file (a series of
single-row uint16 frames, the case of bench/scaling) and converted by quenlix_stop_latency, once
per delay, with the batch's defaults (-u raman, the default helpers and sample budget: more than a
few bands, so the file is walked into a scratch first, then its table written band by band). Each
run prints the entry's share done when the stop was asked for, the milliseconds from the request
to the batch's end, and the files left in the output folder (0: the entry under way leaves
nothing). The file and its folder are removed at the end.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default="build-bench/bin")
    parser.add_argument("--gib", type=float, default=2.0)
    parser.add_argument("--pixels", type=int, default=1340)
    parser.add_argument("--after", default="0.5,2,5,10")
    args = parser.parse_args()

    generator = os.path.join(args.bin, "quenlix_scaling_file")
    program = os.path.join(args.bin, "quenlix_stop_latency")
    for path in (generator, program):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: build the targets quenlix_scaling_file and "
                     "quenlix_stop_latency with -DQUENLIX_BUILD_BENCH=ON")
    frames = int(args.gib * (1 << 30)) // (args.pixels * 2)
    folder = tempfile.mkdtemp(prefix="quenlix-stop-")
    try:
        spe = os.path.join(folder, "large.spe")
        out = os.path.join(folder, "out")
        os.mkdir(out)
        subprocess.run([generator, spe, str(args.pixels), str(frames)], check=True)
        size = os.path.getsize(spe)
        print(f"{spe}: {size / (1 << 30):.2f} GiB, {args.pixels} pixels x {frames} frames",
              flush=True)
        delays = [d.strip() for d in args.after.split(",") if d.strip()]
        subprocess.run([program, spe, out] + delays, check=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
