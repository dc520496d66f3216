#!/bin/sh
# Downloads JPL's DE440 binary ephemeris (1550-2650, little-endian "Linux"
# layout, about 98 MB) from JPL's public server and installs it as
# JPLEPH_DE440 in the data folder, replacing the ERFA-fitted approximation
# that the build puts there.
#
# Usage: download_de440.sh [DATA_FOLDER]   (default: NAVLO/files, relative to
#        the folder the program runs in, e.g. build/run)
# Needs internet access; never run by the tests or the build.
set -eu

DATA_FOLDER=${1:-NAVLO/files}
URL=https://ssd.jpl.nasa.gov/ftp/eph/planets/Linux/de440/linux_p1550p2650.440
TARGET="$DATA_FOLDER/JPLEPH_DE440"
PART="$TARGET.download"

mkdir -p "$DATA_FOLDER"
if command -v curl >/dev/null 2>&1; then
    curl --fail --location --output "$PART" "$URL"
elif command -v wget >/dev/null 2>&1; then
    wget --output-document="$PART" "$URL"
else
    echo "download_de440.sh: neither curl nor wget is available" >&2
    exit 1
fi

# A DE440 file is a whole number of 8144-byte records.
SIZE=$(wc -c < "$PART")
if [ "$SIZE" -lt 16288 ] || [ $((SIZE % 8144)) -ne 0 ]; then
    echo "download_de440.sh: $URL gave $SIZE bytes, not a JPL ephemeris file" >&2
    rm -f "$PART"
    exit 1
fi
mv "$PART" "$TARGET"
echo "download_de440.sh: installed DE440 as $TARGET"
