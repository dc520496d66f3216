#!/usr/bin/env python3
"""Converts a fully normalised Earth gravity field to the library's field file
layout (GGM03C.txt): one record "n m C S" per coefficient pair, degrees 2 ... N,
orders 0 ... n in increasing order, referred to the library's reference radius
6378.1363 km and gravitational parameter 398600.4415 km^3/s^2.

Inputs understood:
  * ICGEM .gfc files (header keys earth_gravity_constant, radius, norm,
    end_of_head; data records "gfc n m C S [sigmas]"); norm must be
    fully_normalized when given;
  * "GM R" header files: a first line with GM (m^3/s^2) and the reference
    radius (m), then records "n m C S [...]" (the layout of egm96.txt).

Coefficients are rescaled when the file's constants differ from the library's:
C'nm = Cnm (GMfile/GM) (Rfile/R)^n, the same for Snm.

Usage: convert_gravity_field.py INPUT OUTPUT [MAX_DEGREE]   (default 360)
Needs only python3.
"""
import sys

GM_KM3_S2 = 398600.4415
R_KM = 6378.1363


def read_header(lines):
    """Returns (GM in km^3/s^2, R in km, index of the first data line)."""
    first = lines[0].split()
    if any(line.strip().startswith("end_of_head") for line in lines[:200]):
        gm = r = None
        for i, line in enumerate(lines):
            fields = line.split()
            if not fields:
                continue
            key = fields[0]
            if key == "earth_gravity_constant":
                gm = float(fields[1].replace("D", "E")) * 1e-9
            elif key == "radius":
                r = float(fields[1].replace("D", "E")) * 1e-3
            elif key == "norm" and fields[1] != "fully_normalized":
                sys.exit("only fully normalised fields are converted (norm = %s)" % fields[1])
            elif key == "end_of_head":
                if gm is None or r is None:
                    sys.exit("header without earth_gravity_constant or radius")
                return gm, r, i + 1
    gm = float(first[0].replace("D", "E")) * 1e-9
    r = float(first[1].replace("D", "E")) * 1e-3
    return gm, r, 1


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    max_degree = int(sys.argv[3]) if len(sys.argv) == 4 else 360
    with open(source) as f:
        lines = f.read().splitlines()
    gm, r, start = read_header(lines)
    coefficients = {}
    for number, line in enumerate(lines[start:], start + 1):
        fields = line.split()
        if not fields:
            continue
        if fields[0] in ("gfc", "gfct"):
            fields = fields[1:]
        try:
            n, m = int(fields[0]), int(fields[1])
            c = float(fields[2].replace("D", "E"))
            s = float(fields[3].replace("D", "E"))
        except (ValueError, IndexError):
            sys.exit("%s, line %d: expected n m C S" % (source, number))
        if 2 <= n <= max_degree and 0 <= m <= n:
            coefficients[(n, m)] = (c, s)
    scale_gm = gm / GM_KM3_S2
    ratio = r / R_KM
    with open(target, "w") as out:
        for n in range(2, max_degree + 1):
            factor = scale_gm * ratio ** n
            for m in range(n + 1):
                if (n, m) not in coefficients:
                    sys.exit("%s: no coefficients of degree %d order %d" % (source, n, m))
                c, s = coefficients[(n, m)]
                out.write("%4d %4d %23.16E %23.16E\n" % (n, m, c * factor, s * factor))


if __name__ == "__main__":
    main()
