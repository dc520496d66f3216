#!/usr/bin/env bash
# Installs the Python package navlo of the build (build/python/navlo) for the
# system interpreter /usr/bin/python3, with a copy of the data folder inside
# the package, so that `python3 -c "import navlo"` works from any folder.
#
#   scripts/install_python.sh [SITE_FOLDER]
#
# SITE_FOLDER defaults to the system interpreter's site folder for local
# packages (/usr/local/lib/python3.X/dist-packages on Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"
package=build/python/navlo
if ! ls "$package"/_navlo*.so >/dev/null 2>&1; then
    echo "install_python: $package has no compiled module (needs python3-dev and pybind11-dev; run scripts/build.sh)" >&2
    exit 1
fi
site="${1:-$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')}"
sudo_cmd=()
if ! mkdir -p "$site" 2>/dev/null || [ ! -w "$site" ]; then
    sudo_cmd=(sudo)
fi
target="$site/navlo"
"${sudo_cmd[@]}" rm -rf "$target.new"
"${sudo_cmd[@]}" mkdir -p "$target.new/data"
"${sudo_cmd[@]}" cp "$package"/*.py "$package"/*.pyi "$package"/py.typed "$package"/_navlo*.so "$target.new/"
"${sudo_cmd[@]}" rm -f "$target.new/_build_paths.py"
"${sudo_cmd[@]}" cp -rL build/run/NAVLO/files "$target.new/data/files"
"${sudo_cmd[@]}" rm -rf "$target"
"${sudo_cmd[@]}" mv "$target.new" "$target"
echo "navlo installed in $target"
