#!/usr/bin/env bash
# One timing run of tavelor-sim on a virtual X screen: starts a cycle with Ctrl+R, samples the
# process's CPU time and resident memory every 10 s, stops it after the given time and
# analyses the card trace.
#
#   run_timing.sh [options] OUT_DIR
#     --method default|busy   the method in the configuration file (default: default)
#     --seconds N             how long the cycle runs (default: 600)
#     --cpus LIST             taskset CPU list for the X server, the program and the hogs
#                             (default: 0,1)
#     --hogs N                busy-loop processes on the same CPUs (default: 0)
#     --no-trace              run without --trace (CPU figure of the bare program)
#     --maximize              size the main window to the whole screen and raise it
#     --hide-monitor          unmap the simulated card's monitor window (its refresh stops)
#     --screen WxH            the virtual screen (default: 1920x1080)
#     --display N             X display number (default: 90)
#     --sim PATH              the program (default: build/src/app/tavelor-sim)
#
# Needs Xvfb, xdotool and python3.  Results go to OUT_DIR: trace.txt, samples.tsv,
# figures.txt (and figures.json).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
method=default seconds=600 cpus=0,1 hogs=0 trace=1 maximize=0 monitor=1 screen=1920x1080
display=90
sim="$root/build/src/app/tavelor-sim"
while [ $# -gt 1 ]; do
  case "$1" in
    --method) method="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --hogs) hogs="$2"; shift 2 ;;
    --no-trace) trace=0; shift ;;
    --maximize) maximize=1; shift ;;
    --hide-monitor) monitor=0; shift ;;
    --screen) screen="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    --sim) sim="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,20p' "$0" >&2; exit 2; }
out="$1"
sim="$(realpath -m "$sim")"
[ -x "$sim" ] || { echo "no program at $sim (build first)" >&2; exit 2; }

mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/trace.txt "$out"/samples.tsv "$out"/figures.*
python3 "$here/make_config.py" "$method" "$out/korvent.ini"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

export DISPLAY=":$display"
taskset -c "$cpus" Xvfb "$DISPLAY" -screen 0 "${screen}x24" -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

for _ in $(seq "$hogs"); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  pids+=($!)
done

args=()
[ "$trace" = 1 ] && args+=(--trace "$out/trace.txt")
(cd "$out" && exec taskset -c "$cpus" "$sim" "${args[@]}" >"$out/sim.log" 2>&1) &
app=$!
pids+=("$app")

wid=""
for _ in $(seq 200); do
  wid="$(xdotool search --onlyvisible --name '^Tavelor$' 2>/dev/null | head -n 1 || true)"
  [ -n "$wid" ] && break
  sleep 0.05
done
[ -n "$wid" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
if [ "$monitor" = 0 ]; then
  for w in $(xdotool search --name '^XLD-48 card' 2>/dev/null); do xdotool windowunmap "$w"; done
fi
if [ "$maximize" = 1 ]; then
  xdotool windowmove "$wid" 0 0 windowsize "$wid" "${screen%x*}" "${screen#*x}" windowraise "$wid"
fi
sleep 1
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+r

sample() { # elapsed-seconds cpu-ticks rss-kB
  local stat rss
  stat="$(cut -d' ' -f14,15 "/proc/$app/stat")"
  rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")"
  printf '%s\t%s\t%s\n' "$1" "$(( ${stat% *} + ${stat#* } ))" "$rss" >>"$out/samples.tsv"
}
printf 'seconds\tcpu_ticks\trss_kb\n' >"$out/samples.tsv"
echo "clk_tck $(getconf CLK_TCK)" >"$out/run.txt"
echo "method $method seconds $seconds cpus $cpus hogs $hogs trace $trace maximize $maximize" \
  "monitor $monitor screen $screen" >>"$out/run.txt"
sleep 2 # the first ticks, then the start figures
start=$(date +%s.%N)
sample 0
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  step=$(( seconds - elapsed < 10 ? seconds - elapsed : 10 ))
  sleep "$step"
  elapsed=$(( elapsed + step ))
  sample "$elapsed"
done
xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+s || true
sleep 0.5 # the trace is flushed every 250 ms
kill "$app"
wait "$app" 2>/dev/null || true

analyse=(python3 "$here/analyse_trace.py" --config "$out/korvent.ini" --samples "$out/samples.tsv"
         --clk-tck "$(getconf CLK_TCK)" --json "$out/figures.json")
[ "$trace" = 1 ] && analyse+=(--trace "$out/trace.txt")
"${analyse[@]}" | tee "$out/figures.txt"
