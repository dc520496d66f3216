#!/usr/bin/env bash
# Runs many observation runs with GNU parallel, on the cores of this machine
# or, with parallel's own options (--sshloginfile FILE, -S host,...), across
# several machines.
#
#   scripts/batch_observations.sh JOBS [PARALLEL_OPTIONS...]
#
# JOBS lists one run per line: the twelve arguments of the observation program
# (ts step te longitude latitude altitude obsType minEle solarDistance
# lunarDistance fnEph fnData) and the run's working folder, separated by blanks
# (names must not contain blanks). Blank lines and lines starting with # are
# passed over. Relative file names are taken in the working folder, which must
# hold the data folder NAVLO/files/.
#
# A run whose data file already exists is skipped: the program writes it under
# a temporary name and renames it when complete, so an existing file is a
# finished run and an interrupted batch resumes where it stopped. (A run that
# sees no epoch writes no file and is run again.) Each run's console goes to
# its data file's name plus ".log". The batch ends with status 1 and lists the
# runs that failed; 2 on a usage error.
#
# The program is $OBSERVATION, by default build/observation of this
# repository; with remote machines it must exist at the same path there, and
# so must this script and the working folders.
set -u

self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
repo="$(cd "$(dirname "$self")/.." && pwd)"
observation="${OBSERVATION:-$repo/build/observation}"

# One run: the job line as one argument.
run_one() {
    local line="$1"
    local -a f
    read -r -a f <<<"$line"
    if [ "${#f[@]}" -ne 13 ]; then
        echo "batch: a job needs 12 arguments and a working folder, got ${#f[@]} fields: $line" >&2
        return 2
    fi
    local folder="${f[12]}" output="${f[11]}"
    cd "$folder" 2>/dev/null || { echo "batch: cannot enter working folder $folder" >&2; return 2; }
    if [ -e "$output" ]; then
        echo "batch: complete, skipped: $line"
        return 0
    fi
    "$observation" "${f[@]:0:12}" >"$output.log" 2>&1
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "batch: failed with status $status (see $folder/$output.log): $line" >&2
    fi
    return "$status"
}

if [ "${1:-}" = "--run-one" ]; then
    shift
    run_one "$*"
    exit $?
fi

if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
    sed -n '2,26p' "$self" | sed 's/^# \{0,1\}//'
    exit 2
fi
jobs_file="$1"
shift
if [ ! -r "$jobs_file" ]; then
    echo "batch: cannot read the job list $jobs_file" >&2
    exit 2
fi
if ! command -v parallel >/dev/null 2>&1; then
    echo "batch: GNU parallel is not installed (Debian package parallel)" >&2
    exit 2
fi
if [ ! -x "$observation" ]; then
    echo "batch: the observation program $observation is missing (build it, or set OBSERVATION)" >&2
    exit 2
fi

joblog="$(mktemp "${TMPDIR:-/tmp}/navlo-batch-XXXXXX.log")"
trap 'rm -f "$joblog"' EXIT

grep -v -e '^[[:space:]]*$' -e '^[[:space:]]*#' "$jobs_file" |
    OBSERVATION="$observation" parallel --will-cite --joblog "$joblog" --env OBSERVATION "$@" \
        "$self" --run-one {}
status=$?

# The job log: Seq Host Starttime JobRuntime Send Receive Exitval Signal Command.
failed="$(awk -F'\t' 'NR > 1 && ($7 != 0 || $8 != 0) { sub(/^.* --run-one /, "", $9); gsub(/^'\''|'\''$/, "", $9); print "  " $9 }' "$joblog")"
total="$(awk 'NR > 1' "$joblog" | wc -l)"
if [ -n "$failed" ] || [ "$status" -ne 0 ]; then
    count="$(printf '%s\n' "$failed" | grep -c .)"
    echo "batch: $count of $total runs failed:"
    printf '%s\n' "$failed"
    exit 1
fi
echo "batch: all $total runs complete"
