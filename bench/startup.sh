#!/usr/bin/env bash
# Start-up to first painted page (not a test; aim: under 300 ms): from launch of the test build
# (the shipped program plus its measurement switch) to its first painted frame.
# Starts it several times, each with a fresh data folder and VELQUOR_STARTUP_PROBE=1, and times
# from launch until it reports that the page painted its first frame. Without a display it runs
# itself under a virtual X server and a session bus, started once so they are not counted.
# Usage: bench/startup.sh [build folder, default build] [runs, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
runs=${2:-10}
# The test build: the same program as the shipped one, which has no measurement switch.
binary="$build_dir/velquor_e2e"
[ -x "$binary" ] || { echo "startup: $binary is missing; build it first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- "$0" "$build_dir" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_start() {
  local data="$work/data-$1" start end
  mkdir -p "$data"
  start=$(date +%s%N)
  if ! XDG_DATA_HOME="$data" VELQUOR_STARTUP_PROBE=1 timeout 30 "$binary" >"$work/out" 2>"$work/err" ||
    [ "$(cat "$work/out")" != "first-paint" ]; then
    echo "startup: run $1 did not paint its page:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

one_start warm-up >/dev/null  # font and shader caches, page cache of the libraries
times=()
for i in $(seq "$runs"); do times+=("$(one_start "$i")"); done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }')
echo "start-up to first painted page over $runs runs: min $(echo "$sorted" | head -1) ms," \
  "median $median ms, max $(echo "$sorted" | tail -1) ms (aim: under 300 ms)"
