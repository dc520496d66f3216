#!/bin/sh
# Builds EOP20170101_20230426.txt: the IERS 14 C04 daily Earth orientation
# series (x, y, UT1-UTC, ... at 0h UTC) from 2017-01-01 to the end of the copy
# shipped in Debian's python3-astropy package, version 5.2.1-2+deb12u1
# (astropy/utils/iers/data/eopc04_IAU2000.62-now).
#
# The C04 header is kept with its FORMAT(...) line; the lines naming the source
# and the span are put before it, where the reader skips them. After the
# FORMAT line come the original column titles (which do not read as data) and
# the data rows from 2017-01-01 on, unchanged.
#
# Usage: extract_eop.sh [C04 file]   (without an argument the package is
# downloaded with apt-get download and unpacked into a temporary folder)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/EOP20170101_20230426.txt"
version="5.2.1-2+deb12u1"

if [ $# -ge 1 ]; then
    src="$1"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && apt-get download "python3-astropy=$version")
    dpkg-deb -x "$work"/python3-astropy_*.deb "$work/root"
    src="$work/root/usr/lib/python3/dist-packages/astropy/utils/iers/data/eopc04_IAU2000.62-now"
fi

formatLine=$(grep -n 'FORMAT(' "$src" | head -n 1 | cut -d: -f1)
firstData=$(awk 'NR > '"$formatLine"' && /^ *[0-9][0-9][0-9][0-9] / { print NR; exit }' "$src")
first=$(awk '$1 == 2017 && $2 == 1 && $3 == 1 { print NR; exit }' "$src")
last=$(awk 'NF >= 7 && $1 ~ /^[0-9]+$/ { y = $1; m = $2; d = $3 } END { printf "%04d-%02d-%02d", y, m, d }' "$src")

{
    echo "IERS EOP 14 C04 series (IAU 2000), daily values at 0h UTC, extract 2017-01-01 to $last."
    echo "Source: file eopc04_IAU2000.62-now of Debian package python3-astropy $version"
    echo "(astropy/utils/iers/data), made by tools/earth_data/extract_eop.sh. Original header:"
    sed -n "1,${formatLine}p" "$src"
    # Column titles and units of the original header (they do not read as data).
    sed -n "$((formatLine + 1)),$((firstData - 1))p" "$src"
    sed -n "${first},\$p" "$src"
} > "$out"
echo "wrote $out (rows $(($(wc -l < "$src") - first + 1)), last $last)"
