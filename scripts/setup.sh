#!/usr/bin/env bash
# Installs what is missing, builds, prepares the data folder ./NAVLO/files and
# the example satellite ephemeris ./satEph.txt, runs the example observation and
# installs the Python package navlo for the system interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
scripts/build.sh

mkdir -p NAVLO/files
built=build/run/NAVLO/files
cp "$built/leap.txt" "$built/Nutation.dat" "$built/EOP20170101_20230426.txt" NAVLO/files/
# Force-model data: gravity field and density tables.
cp -r "$built/GGM03C.txt" "$built/nrlmsise00_tarvo" NAVLO/files/
# A JPLEPH_DE440 already in place (for example the real one, fetched with
# tools/jpl_ephemeris/download_de440.sh) is kept; otherwise the fitted file is used.
[ -e NAVLO/files/JPLEPH_DE440 ] || cp "$built/JPLEPH_DE440" NAVLO/files/

build/example_ephemeris ./satEph.txt
build/observation 60808 30 60809 108 30 20 16 10 0 0 ./satEph.txt ./obsData.txt

# The Python package, when the build made it (python3-dev and pybind11-dev present).
if ls build/python/navlo/_navlo*.so >/dev/null 2>&1; then
  scripts/install_python.sh
fi
