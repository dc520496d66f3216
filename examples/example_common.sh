# Shared set-up of the example run scripts; sourced, not run.
# Expects $root (the project folder) and the script's arguments:
#   [BUILD_FOLDER] [WORK_FOLDER]
# Sets $build and $work, enters the work folder and links the data folder.
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
[ -e NAVLO ] || ln -s "$build/run/NAVLO" NAVLO

# Prints the largest distance between the positions of two ephemeris files
# of the same epochs (columns 3-5 in km), in metres.
print_largest_position_difference() {
    awk 'NR == FNR { x[FNR] = $3; y[FNR] = $4; z[FNR] = $5; next }
         { d = sqrt(($3 - x[FNR])^2 + ($4 - y[FNR])^2 + ($5 - z[FNR])^2); if (d > m) m = d }
         END { printf " largest position difference from the true orbit over the day: %.3f m\n", m * 1000 }' \
        "$1" "$2"
}
