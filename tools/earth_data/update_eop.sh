#!/bin/sh
# Fetches the current Earth orientation and leap-second files from the IERS
# and installs them into a data folder (default: NAVLO/files in the working
# folder, or $NAVLO_DATA_DIR when set):
#   - the rapid series with a year of predictions, finals2000A.all (the
#     reader takes its layout as it is), installed as EOP20170101_20230426.txt,
#     the name the programs open; the previous file is kept beside it as
#     EOP20170101_20230426.txt.previous;
#   - the leap-second history, Leap_Second.dat, turned into leap.txt.
# The files are downloaded to a temporary folder first and installed only when
# both arrived and read as expected, so an interrupted or offline run changes
# nothing.
#
# Usage: tools/earth_data/update_eop.sh [DATA_FOLDER]
set -eu

folder=${1:-${NAVLO_DATA_DIR:-NAVLO/files}}
finals_url=${NAVLO_FINALS_URL:-https://datacenter.iers.org/data/latestVersion/finals2000A.all}
leap_url=${NAVLO_LEAP_URL:-https://hpiers.obspm.fr/iers/bul/bulc/Leap_Second.dat}

[ -d "$folder" ] || { echo "update_eop.sh: the data folder $folder does not exist" >&2; exit 1; }
command -v curl > /dev/null || { echo "update_eop.sh: curl is needed (apt-get install curl)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {
    if ! curl --fail --silent --show-error --location --max-time 120 -o "$2" "$1"; then
        echo "update_eop.sh: cannot fetch $1 (is the machine online?); nothing was changed" >&2
        exit 1
    fi
}
fetch "$finals_url" "$work/finals2000A.all"
fetch "$leap_url" "$work/Leap_Second.dat"

# A finals row: MJD in columns 8-15, flags I or P in columns 17 and 58.
rows=$(awk 'length($0) >= 68 && substr($0, 17, 1) ~ /[IP]/ && substr($0, 58, 1) ~ /[IP]/' "$work/finals2000A.all" | wc -l)
[ "$rows" -gt 1000 ] || { echo "update_eop.sh: $finals_url does not hold finals2000A rows; nothing was changed" >&2; exit 1; }

# Leap_Second.dat: "MJD day month year TAI-UTC" lines -> leap.txt "year month day TAI-UTC".
awk '!/^#/ && NF >= 5 { printf " %4d %d %d  %2d\n", $4, $3, $2, $5 }' "$work/Leap_Second.dat" > "$work/leap.txt"
steps=$(wc -l < "$work/leap.txt")
[ "$steps" -ge 28 ] || { echo "update_eop.sh: $leap_url does not hold the leap-second steps; nothing was changed" >&2; exit 1; }

eop="$folder/EOP20170101_20230426.txt"
[ -f "$eop" ] && cp "$eop" "$eop.previous"
[ -f "$folder/leap.txt" ] && cp "$folder/leap.txt" "$folder/leap.txt.previous"
cp "$work/finals2000A.all" "$eop"
cp "$work/leap.txt" "$folder/leap.txt"
echo "update_eop.sh: installed $rows Earth orientation rows and $steps leap-second steps into $folder"
