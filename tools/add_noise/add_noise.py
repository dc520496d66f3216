#!/usr/bin/env python3
"""Adds Gaussian noise to an observation data file.

    add_noise.py --type T [--seed S] [--angle-arcsec A] [--distance-m D]
                 [--velocity-mm-s V] IN OUT

IN is an observation data file (the five header lines of a written file are
copied unchanged when present; data-only files work as well). Every value
column gets independent normal noise of the given standard deviation by its
kind (angles, distances, velocities of observation type T); the line is
written again in the file's fixed layout (2X,I5  2X,F10.3, then 2X,F10.5 for
angles in degrees, 2X,F18.3 for km, 2X,F18.6 for km/s). A standard deviation
below the file's resolution (1e-5 deg = 0.036", 1 m, 1 mm/s) is lost to the
rounding of the layout.
"""
import argparse
import random
import sys

# Column kinds per observation type: A angle, D distance, V velocity.
KINDS = {11: "AA", 12: "AADV", 13: "D", 14: "DDDVVV", 15: "DDD", 16: "AA", 17: "DV"}
FIELD = {"A": (10, 5), "D": (18, 3), "V": (18, 6)}


def is_data_line(line):
    try:
        float(line.split()[0])
        return True
    except (ValueError, IndexError):
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--type", type=int, required=True, choices=sorted(KINDS), help="observation type 11..17")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--angle-arcsec", type=float, default=0.0)
    parser.add_argument("--distance-m", type=float, default=0.0)
    parser.add_argument("--velocity-mm-s", type=float, default=0.0)
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()

    kinds = KINDS[args.type]
    sigma = {"A": args.angle_arcsec / 3600.0, "D": args.distance_m / 1000.0, "V": args.velocity_mm_s / 1e6}
    rng = random.Random(args.seed)
    with open(args.input) as f:
        lines = f.read().splitlines()
    out = []
    for number, line in enumerate(lines, start=1):
        if not is_data_line(line):
            if number <= 5:
                out.append(line)
                continue
            sys.exit(f"{args.input}, line {number}: not a data line")
        items = line.replace(",", " ").split()
        if len(items) != 2 + len(kinds):
            sys.exit(f"{args.input}, line {number}: {len(items)} numbers, type {args.type} needs {2 + len(kinds)}")
        day, sec = int(float(items[0])), float(items[1])
        text = f"  {day:5d}  {sec:10.3f}"
        for kind, item in zip(kinds, items[2:]):
            width, decimals = FIELD[kind]
            value = float(item) + (rng.gauss(0.0, sigma[kind]) if sigma[kind] > 0 else 0.0)
            text += f"  {value:{width}.{decimals}f}"
        out.append(text)
    with open(args.output, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
