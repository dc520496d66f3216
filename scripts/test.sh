#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the C++
# tests, then the Python package's tests against the freshly built module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..

# Python tests of the module just built (not of an installed copy).
if ls build/python/navlo/_navlo*.so >/dev/null 2>&1; then
  PYTHONPATH="$PWD/build/python" /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
else
  echo "Python module not built (needs python3-dev and pybind11-dev): Python tests skipped"
fi
