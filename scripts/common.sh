# SPDX-License-Identifier: MIT
# Shared by the scripts: the repository root and a configured, built tree.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# build_tree DIR [cmake options...]: configures DIR once and builds it.
build_tree() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}

# JACK keeps a machine-wide registry of at most 8 servers in /dev/shm, and a
# server that died uncleanly keeps its slot for good, until every new server
# fails with "Too many servers already active". With no JACK server running
# at all the registry holds only such dead slots: start from a fresh one.
reset_stale_jack_registry() {
  if ! pgrep -x -r R,S,D jackd >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.*
  fi
}
