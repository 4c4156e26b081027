# What every script starts with: strict mode, the two folders, and a way to talk to the user.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Shared by every checkout of this user. cmake/cache_folder.cmake names the same folder.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmorak

say() { echo "==> $*" >&2; }

fail() {
  echo "error: $*" >&2
  exit 1
}

# Prints the comment at the top of the calling script, and ends it.
usage() {
  sed -n '2,/^[^#]/s/^# \?//p' "$0" >&2
  exit 2
}

# Runs a command that needs the network, giving it three chances.
retry() {
  local pause
  for pause in 2 10; do
    "$@" && return
    sleep "$pause"
  done
  "$@"
}

# build PRESET [TARGET...]
build() {
  local preset=$1
  shift
  say "Building $preset"
  if [[ ! -f $root/build/$preset/build.ninja ]]; then
    cmake -S "$root" --preset "$preset" --log-level=WARNING >/dev/null ||
      fail "The $preset build could not be configured. Run scripts/setup, then try again."
  fi
  cmake --build "$root/build/$preset" ${1:+--target "$@"} ||
    fail "The $preset build failed. Mend the first error above, then try again."
}
