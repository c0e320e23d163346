#!/usr/bin/env bash
# The front end's budgets (not a test): the gzipped script bundle under 150 KB, and the page drawn
# after its start-up sequence within 150 ms of the first paint. The shell answers the page's
# start-up commands with the document, so the first paint is meant to be the finished page; the
# reference, measured in the same runs turn about, is the shell's start with a page that sends
# those commands itself (its first paint is the empty page). Aim: start-up to the drawn page
# within 1.3x the reference's start-up to its first paint. Exits non-zero when a budget is missed.
# Usage: bench/frontend.sh [build folder, default build] [runs, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
runs=${2:-10}
# The test build: the same program as the shipped one, which has no measurement switch.
binary="$build_dir/velquor_e2e"
[ -x "$binary" ] || { echo "frontend: $binary is missing; build it first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- "$0" "$build_dir" "$runs"
fi

status=0
bundle=$(ls "$build_dir"/web/dist/assets/index-*.js)
gzipped=$(gzip -9 -c "$bundle" | wc -c)
echo "script bundle: $(wc -c <"$bundle") bytes, gzipped $gzipped bytes (budget: 153600)"
[ "$gzipped" -lt 153600 ] || { echo "frontend: the gzipped bundle is over budget" >&2; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One start in probe mode $2: "<launch to first paint ms> <launch to drawn page ms> <first paint to drawn page ms>".
one_start() {
  local data="$work/data-$1" start end out
  mkdir -p "$data"
  start=$(date +%s%N)
  out=$(XDG_DATA_HOME="$data" VELQUOR_STARTUP_PROBE="$2" timeout 30 "$binary" 2>"$work/err") || {
    echo "frontend: run $1 did not draw its page:" >&2
    cat "$work/err" >&2
    exit 1
  }
  end=$(date +%s%N)
  read -r word paint drawn <<<"$out"
  [ "$word" = ready ] || { echo "frontend: unexpected probe output $out" >&2; exit 1; }
  local total=$(((end - start) / 1000000))
  echo "$((total - drawn + paint)) $total $((drawn - paint))"
}

one_start warm-up ready >/dev/null
: >"$work/prepared"
: >"$work/reference"
for i in $(seq "$runs"); do
  one_start "$i" ready >>"$work/prepared"
  one_start "r$i" ready-unprepared >>"$work/reference"
done
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
column() { cut -d' ' -f"$1" "$work/$2" | median; }
paint=$(column 1 prepared)
drawn=$(column 2 prepared)
after=$(column 3 prepared)
reference_paint=$(column 1 reference)
reference_drawn=$(column 2 reference)
reference_after=$(column 3 reference)
echo "median over $runs runs: launch to first paint $paint ms, launch to drawn page $drawn ms," \
  "first paint to drawn page $after ms (budget 150)"
echo "reference (the page sends its start-up commands): launch to first paint $reference_paint ms," \
  "launch to drawn page $reference_drawn ms, first paint to drawn page $reference_after ms"
echo "launch to drawn page over the reference's launch to first paint:" \
  "$(awk -v a="$drawn" -v b="$reference_paint" 'BEGIN { printf "%.2f", a / b }') (aim 1.3)"
[ "$after" -le 150 ] || { echo "frontend: the page was drawn too long after the first paint" >&2; status=1; }
awk -v a="$drawn" -v b="$reference_paint" 'BEGIN { exit !(a <= 1.3 * b) }' || { echo "frontend: start-up to the drawn page over 1.3x" >&2; status=1; }
exit $status
