#!/usr/bin/env bash
# Configures and builds the project (Release) in ./build; the data folder is
# prepared in build/run/NAVLO/files as part of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
