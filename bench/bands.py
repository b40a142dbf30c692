#!/usr/bin/env python3
"""Peak memory and bytes read of quenlix-convert on the shapes that test the bands' bounds.

Usage: bench/bands.py [--program PATH] [--gib G] [--regions N,...] [--frames M]

  --program  the converter (default build-bench/bin/quenlix-convert, as the README configures)
  --gib      size of the many-region files in GiB (default 1)
  --regions  region counts of those files (default 1,100,500): every frame holds 6400 uint16
             pixels in that many regions of one row each, one after the other
  --frames   frames of the one-pixel float32 series (default 100000000: 400 MB)

Cases:
  one pixel  a kinetic series of one float32 pixel per frame: one row of the table takes a sample
             of every frame, so a band of one row would hold the whole file; the peak is to stay
             within 256 MiB whatever the frame count.
  regions    a version-3 file of N regions: their tables are to be read from one walk over the
             file (bytes read about twice the file: the walk and the scratch read back), not
             one walk per region (N times the file).

Each file is written into a temporary folder under $TMPDIR, converted alone (-u nm) into a folder
of its own and removed with its tables. Wall time is the clock around the run; the peak resident
set size comes from the child's resource usage, the bytes read from the growth of this process's
/proc/self/io rchar, to which the system adds a child's when it is waited for (the page cache
counts too: these are the bytes the converter asked for, not the disk's).
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HEADER = 4100
PIXELS_PER_FRAME = 6400


def header(datatype, xdim, frames, calibration=None, footer_at=None):
    h = bytearray(HEADER)
    struct.pack_into("<H", h, 6, xdim)  # the detector's width
    struct.pack_into("<f", h, 10, 1.0)  # exposure, s
    struct.pack_into("<H", h, 42, xdim)
    struct.pack_into("<h", h, 108, datatype)
    struct.pack_into("<H", h, 656, 1)
    struct.pack_into("<I", h, 1446, frames)
    struct.pack_into("<I", h, 2996, 0x01234567)
    struct.pack_into("<h", h, 4098, 0x5555)
    if calibration:
        h[3101] = len(calibration) - 1
        for k, c in enumerate(calibration):
            struct.pack_into("<d", h, 3263 + 8 * k, c)
    if footer_at is not None:
        struct.pack_into("<f", h, 1992, 3.0)
        struct.pack_into("<Q", h, 678, footer_at)
    return bytes(h)


def write_repeated(f, block, total):
    while total:
        n = min(total, len(block))
        f.write(block[:n])
        total -= n


def write_one_pixel(path, frames):
    block = b"".join(struct.pack("<f", i % 1000 + 0.5) for i in range(1 << 18))
    with open(path, "wb") as f:
        f.write(header(0, 1, frames, calibration=[500.0, 0.1]))
        write_repeated(f, block, 4 * frames)


def write_regions(path, gib, regions):
    width = PIXELS_PER_FRAME // regions
    frame_bytes = 2 * width * regions
    frames = int(gib * (1 << 30)) // frame_bytes
    blocks = "".join(
        f'<DataBlock type="Region" calibrations="m{j}" count="1" width="{width}" height="1" '
        f'size="{2 * width}" stride="{2 * width}"/>' for j in range(regions))
    maps = "".join(f'<SensorMapping id="m{j}" x="0" y="{j}" xBinning="1" yBinning="1"/>'
                   for j in range(regions))
    wavelengths = ",".join(f"{500 + 0.01 * i:.2f}" for i in range(width))
    xml = (f'<SpeFormat version="3.0"><DataFormat><DataBlock type="Frame" count="{frames}" '
           f'pixelFormat="MonochromeUnsigned16" size="{frame_bytes}" stride="{frame_bytes}">'
           f'{blocks}</DataBlock></DataFormat><Calibrations><WavelengthMapping id="w">'
           f'<Wavelength>{wavelengths}</Wavelength></WavelengthMapping>{maps}</Calibrations>'
           f'</SpeFormat>').encode()
    block = b"".join(struct.pack("<H", i % 1000) for i in range(frame_bytes // 2))
    block *= max(1, (8 << 20) // frame_bytes)
    with open(path, "wb") as f:
        f.write(header(3, 0, 0, footer_at=HEADER + frames * frame_bytes))
        write_repeated(f, block, frames * frame_bytes)
        f.write(xml)


def rchar():
    with open("/proc/self/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def measure(program, path, out):
    os.makedirs(out)
    before = rchar()
    started = time.monotonic()
    child = subprocess.Popen([program, "-u", "nm", "-o", out, path])
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - started
    read = rchar() - before
    tables = len(os.listdir(out))
    shutil.rmtree(out)
    return child.returncode, wall, usage.ru_maxrss * 1024, read, tables


def report(name, path, result):
    code, wall, peak, read, tables = result
    size = os.path.getsize(path)
    print(f"{name:28s} input {size / 2**20:9.1f} MiB  exit {code}  {wall:7.1f} s  "
          f"peak {peak / 2**20:7.1f} MiB  read {read / 2**30:8.2f} GiB "
          f"({read / size:6.2f} x the input)  tables {tables}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default="build-bench/bin/quenlix-convert")
    parser.add_argument("--gib", type=float, default=1.0)
    parser.add_argument("--regions", default="1,100,500")
    parser.add_argument("--frames", type=int, default=100_000_000)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"bands: {program} not found (see the README's Benchmarks)")
    work = tempfile.mkdtemp(prefix="quenlix-bands.")
    try:
        path = os.path.join(work, "series.spe")
        write_one_pixel(path, args.frames)
        report(f"one pixel, {args.frames} frames", path,
               measure(program, path, os.path.join(work, "out")))
        os.remove(path)
        for regions in map(int, args.regions.split(",")):
            path = os.path.join(work, f"regions{regions}.spe")
            write_regions(path, args.gib, regions)
            report(f"{regions} regions", path, measure(program, path, os.path.join(work, "out")))
            os.remove(path)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
