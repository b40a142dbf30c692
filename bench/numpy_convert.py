#!/usr/bin/env python3
"""SPE files to tab-separated tables the plain numpy way: an opponent for bench/compare.

Usage: numpy_convert.py OUT_DIR FILE...

Does the work of `quenlix-convert -u raman`: the x column in Raman shift (1/cm) from the
header's calibration polynomial and laser line, one column per frame, every cell with 3
decimals, TAB-separated with CR LF line ends under a 3-line header. All files in one process,
so the interpreter starts once.
"""
import os
import sys

import numpy as np

HEADER_SIZE = 4100
SAMPLE_TYPES = {0: "<f4", 1: "<i4", 2: "<i2", 3: "<u2", 8: "<u4"}  # others read as int32


def field(header, offset, dtype, count=1):
    values = np.frombuffer(header, dtype=dtype, count=count, offset=offset)
    return values if count > 1 else values[0].item()


def convert(path, out_dir):
    with open(path, "rb") as f:
        header = f.read(HEADER_SIZE)
    exposure = field(header, 10, "<f4")
    xdim = field(header, 42, "<u2")
    datatype = field(header, 108, "<i2")
    frames = field(header, 1446, "<u4")
    order = field(header, 3101, "u1")
    coefficients = field(header, 3263, "<f8", 6)
    laser = field(header, 3311, "<f8")

    dtype = SAMPLE_TYPES.get(datatype, "<i4")
    data = np.fromfile(path, dtype=dtype, count=xdim * frames, offset=HEADER_SIZE)
    frames_by_pixel = data.reshape(frames, xdim)

    pixel = np.arange(1, xdim + 1, dtype=np.float64)
    wavelength = np.polynomial.polynomial.polyval(pixel, coefficients[: order + 1])
    raman_shift = 1e7 / laser - 1e7 / wavelength

    intensities = frames_by_pixel.T.astype(np.float64)
    unit = "counts"
    if frames_by_pixel[0].max() > 1100:
        intensities /= 1000
        unit = "kcounts"

    name = os.path.basename(path)
    lines = [
        f"{name} Calib from {name}",
        f"x-data = Raman shift[/cm] y-data = Intensity[{unit} / {exposure:g}s]",
        "\t".join(["cm"] + [f"int{k}" for k in range(1, frames + 1)]),
    ]
    table = np.column_stack((raman_shift, intensities))
    out_path = os.path.join(out_dir, os.path.splitext(name)[0] + ".txt")
    np.savetxt(out_path, table, fmt="%.3f", delimiter="\t", newline="\r\n",
               header="\r\n".join(lines), comments="")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: numpy_convert.py OUT_DIR FILE...")
    for path in sys.argv[2:]:
        convert(path, sys.argv[1])


if __name__ == "__main__":
    main()
