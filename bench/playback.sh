#!/usr/bin/env bash
# Usage: bench/playback.sh [SECONDS]
#
# Plays a 1080p60 clip of 12 Mbit/s through velmorak-app and the real browser, for five minutes
# unless told otherwise. It reports the time from start to loaded page (the goal is 2 s), from a
# frame's hand-over to its picture on the page (20 ms, median), the pictures shown each second (55),
# and the memory of both programs, which is to stay flat. The app's grows only by its record of each
# picture, some 50 bytes, which the report of the whole run needs.
. "$(dirname "$0")/../scripts/lib/common.sh"

seconds=${1:-300}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

# What the processes have allocated. Their code is left out, as others may share it.
megabytes() {
  local id
  for id; do cat "/proc/$id/smaps_rollup" 2>/dev/null || true; done |
    awk '/^Pss_(Anon|Shmem):/ { total += $2 } END { printf "%.1f", total / 1024 }'
}

ffmpeg -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=60 -t 4 -pix_fmt yuv420p \
  -c:v libx264 -preset ultrafast -tune zerolatency -profile:v baseline -b:v 12M -g 240 \
  "$work/clip.h264"

Xvfb -displayfd 1 -screen 0 1920x1080x24 -noreset >"$work/display" 2>/dev/null &
until [[ -s $work/display ]]; do sleep 0.1; done
DISPLAY=:$(<"$work/display")
export DISPLAY
openbox --sm-disable >/dev/null 2>&1 &

LOCALAPPDATA=$work "$root/build/linux/bin/velmorak-app" --fixture session \
  --play "$work/clip.h264" --seconds "$seconds" 2>"$work/log" &
app=$!

printf '%8s %8s %12s %6s\n' seconds "app, MB" "browser, MB" load
step=$(((seconds + 9) / 10))
for ((elapsed = step; elapsed < seconds; elapsed += step)); do
  sleep "$step"
  kill -0 "$app" 2>/dev/null || break
  # shellcheck disable=SC2046
  printf '%8d %8s %12s %6s\n' "$elapsed" "$(megabytes "$app")" "$(megabytes $(descendants "$app"))" \
    "$(cut -d ' ' -f 1 /proc/loadavg)"
done

if ! wait "$app" || ! grep -q 'whole run: ' "$work/log"; then
  tail "$work/log" >&2
  fail "The playback did not run to its end. The end of its log is above."
fi
sed -n 's/.* loaded .* ms=\([0-9]*\)$/start to loaded page: \1 ms/p' "$work/log"
sed -n 's/.*whole run: //p' "$work/log" | sed 's/; /\n/g'
