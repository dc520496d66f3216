#!/usr/bin/env python3
"""Reference states from python-sgp4 for the SGP4 tests.

Usage: sgp4_oracle.py wgs72|wgs84 INPUT OUTPUT [afspc]
INPUT holds three lines per object: element line 1, element line 2, and the
times (minutes since the epoch, blank separated). OUTPUT gets one line per
time: catalogue number, minutes, error code, x y z (km) and vx vy vz (km/s),
all in TEME, with the digits that give back each double. With "afspc" the
model runs in the operational ('a') mode instead of the improved one.
Needs python3-sgp4 (Debian package); exits with status 3 when it is missing.
"""
import sys

try:
    from sgp4.api import Satrec, WGS72, WGS84
except ImportError:
    sys.exit(3)


def main():
    gravity = {"wgs72": WGS72, "wgs84": WGS84}[sys.argv[1]]
    with open(sys.argv[2]) as f:
        lines = [line.rstrip("\n") for line in f]
    with open(sys.argv[3], "w") as out:
        for k in range(0, len(lines) - 2, 3):
            line1, line2, times = lines[k][:69], lines[k + 1][:69], lines[k + 2].split()
            sat = Satrec.twoline2rv(line1, line2, gravity)
            if len(sys.argv) > 4 and sys.argv[4] == "afspc":
                parsed, sat = sat, Satrec()
                sat.sgp4init(gravity, "a", parsed.satnum, parsed.jdsatepoch + parsed.jdsatepochF - 2433281.5,
                             parsed.bstar, parsed.ndot, parsed.nddot, parsed.ecco, parsed.argpo, parsed.inclo,
                             parsed.mo, parsed.no_kozai, parsed.nodeo)
            for t in times:
                error, r, v = sat.sgp4_tsince(float(t))
                values = " ".join(repr(x) for x in list(r) + list(v))
                out.write(f"{sat.satnum} {t} {error} {values}\n")


main()
