# shellcheck shell=bash
# What the leaderboard load scripts share; they source it with their own
# arguments. It names the build's service and load generator (BUILD_DIR, the
# first argument, default build), makes a work folder with settings that let
# the generator's clients (all from 127.0.0.1) through without a request
# budget, gives the service a throwaway key, and at exit stops every service
# in `pids` and every Redis process in `redis_pids` and removes the folder.
# LOAD_SECONDS (default 10) and LOAD_PLAYERS (default 100000) size the runs.
BUILD_DIR="${1:-build}"
SERVICE="$BUILD_DIR/server/quobbel-leaderboard"
# shellcheck disable=SC2034
LOAD="$BUILD_DIR/bench/leaderboard_load"
# shellcheck disable=SC2034
SECONDS_PER_RUN="${LOAD_SECONDS:-10}"
# shellcheck disable=SC2034
PLAYERS="${LOAD_PLAYERS:-100000}"
WORK="$(mktemp -d)"
QUOBBEL_LEADERBOARD_KEY="load-test-key-$(date +%s%N)"
export QUOBBEL_LEADERBOARD_KEY
export QUOBBEL_LEADERBOARD_SUFFIX="load"
cat > "$WORK/settings.toml" <<TOML
[server]
# Every client of the generator comes from 127.0.0.1.
max_connections_per_address = 0

[limits]
requests_per_second = 0
max_rise_per_minute = 1e12
max_earned = 1e15
TOML
pids=()
redis_pids=()
cleanup() {
  for p in "${pids[@]}" "${redis_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

start_services() {  # count store [service binary]
  for _ in $(seq "$1"); do
    "${3:-$SERVICE}" --settings "$WORK/settings.toml" --listen "127.0.0.1:$PORT" --store "$2" >/dev/null 2>>"${SERVICE_LOG:-$WORK/service.log}" &
    pids+=($!)
  done
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$PORT/" && return 0
    sleep 0.05
  done
  cat "$WORK/service.log"; return 1
}
stop_services() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  pids=()
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
