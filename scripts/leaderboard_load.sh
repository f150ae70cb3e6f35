#!/usr/bin/env bash
# Runs the leaderboard load generator against fresh services on loopback:
# SQLite with one process, Redis with 1, 2 and 4 processes sharing one port
# (SO_REUSEPORT) and one redis-server; then the scenarios of clients that are
# not busy (idle kept-alive connections, a burst of connects, header drips);
# then Redis Cluster with 1 and 3 masters (a replica each, AOF everysec) and
# 4 processes, beside one redis-server with AOF everysec as the anchor.
# Usage: scripts/leaderboard_load.sh [BUILD_DIR] [cluster [BEFORE_BUILD_DIR]]
#        scripts/leaderboard_load.sh BUILD_DIR sqlite [ANCHOR_BUILD_DIR]
#        scripts/leaderboard_load.sh BUILD_DIR pages [BEFORE_BUILD_DIR]
#   cluster: that part only; with BEFORE_BUILD_DIR (a build of older code)
#   each cluster is loaded through that build's service too, in the same run.
#   sqlite: the busy SQLite load only, LOAD_ROUNDS (3) times back to back,
#   each round the anchor's service first (when given), then this build's,
#   each started fresh; with the CPU time each service used per request.
#   The anchor and cluster runs print the CPU time their 4 services used,
#   and the cluster runs each node's. cluster runs LOAD_ROUNDS (default 1)
#   rounds, each the anchor, then every cluster (made afresh) with every
#   shard count, before and this build in turn.
#   pages: what a page of the top list costs on a cluster of 3 masters:
#   PAGES_PLAYERS (200000) players on PAGES_SHARDS (12) shards, then
#   PAGES_ROUNDS (15) rounds each reading the pages at PAGES_OFFSETS
#   ("0 5000 100000", limit 50) from this build's service and, with
#   BEFORE_BUILD_DIR, from that build's too, in turn; the median time of each.
# LOAD_CONNECTIONS (default 64), CLUSTER_MASTERS (default "1 3"),
# CLUSTER_SHARDS (default "3 12"; each list runs each),
# CLUSTER_ANCHOR=0 leaves the anchor out; LOAD_SECONDS, LOAD_PLAYERS; LOAD_PORT
# (default 18480: the service; Redis on the next port, the cluster from +120);
# LOAD_THREADS=T drives the connections from T epoll threads of the
# generator instead of a thread each (what thousands of connections need
# for the generator not to take the cores the services and nodes need).
set -euo pipefail
PART="${2:-all}"
ANCHOR_DIR="${3:-}"
BEFORE_DIR="${3:-}"
CONNECTIONS="${LOAD_CONNECTIONS:-64}"
CLUSTER_SHARDS="${CLUSTER_SHARDS:-3 12}"
PORT="${LOAD_PORT:-18480}"
REDIS_PORT=$((PORT + 1))
# shellcheck source=scripts/leaderboard_load_common.sh
source "$(dirname "$0")/leaderboard_load_common.sh"

# The CPU time (utime + stime) the running services used, all together.
service_cpu() {
  local ticks=0 p
  for p in "${pids[@]}"; do ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  echo "service CPU: $((ticks * 1000 / $(getconf CLK_TCK))) ms (${#pids[@]} processes)"
}

load() {
  "$LOAD" --target "127.0.0.1:$PORT" --connections "$CONNECTIONS" --players "$PLAYERS" --seconds "$SECONDS_PER_RUN" \
    ${LOAD_THREADS:+--threads "$LOAD_THREADS"} "$@" \
    || echo "(load generator saw failures)"
}
if [ "$PART" = sqlite ]; then
  for round in $(seq "${LOAD_ROUNDS:-3}"); do
    for dir in $ANCHOR_DIR "$BUILD_DIR"; do
      SERVICE="$dir/server/quobbel-leaderboard"
      rm -f "$WORK"/busy.db*
      start_services 1 "sqlite:$WORK/busy.db"
      echo "== round $round, sqlite, 1 process: $dir (load average $(cut -d' ' -f1 /proc/loadavg))"
      load
      # utime + stime, in clock ticks
      ticks=$(awk '{print $14 + $15}' "/proc/${pids[0]}/stat")
      echo "service CPU: $((ticks * 1000 / $(getconf CLK_TCK))) ms"
      stop_services
    done
  done
  exit 0
fi
if [ "$PART" = all ]; then
echo "== sqlite, 1 process"
start_services 1 "sqlite:$WORK/board.db"
# What an operator's scraper sees while the load runs, taken halfway through
# the busy part (the players are registered first).
( sleep $((SECONDS_PER_RUN / 2 + 5)); curl -s "http://127.0.0.1:$PORT/metrics" >"$WORK/metrics.txt" ) &
scrape=$!
load
wait "$scrape" || true
echo "== /metrics scraped during that run (selected lines)"
grep -E '^quobbel_leaderboard_(requests_total\{route="put"|open_connections|commit_|board_size|request_duration_seconds_count)' \
  "$WORK/metrics.txt" || echo "(no metrics answer)"
echo "== sqlite, 1 process, paced at 5000/s"
load --rate 5000
stop_services
echo "== sqlite, 1 process, every commit synced (?sync=full)"
start_services 1 "sqlite:$WORK/board-full.db?sync=full"
load
stop_services
for scenario in "idle 64 1000 5 4" "idle 10000 1000 5 60" "connect 1000" "drip 300 100 5"; do
  echo "== sqlite, scenario $scenario"
  start_services 1 "sqlite:$WORK/scenario.db"
  # shellcheck disable=SC2086
  "$LOAD" --target "127.0.0.1:$PORT" --scenario $scenario || echo "(scenario failed)"
  stop_services
  rm -f "$WORK"/scenario.db*
done

redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --save "" --appendonly no --dir "$WORK" >/dev/null &
pids+=($!)
REDIS_PID=$!
sleep 0.3
for n in 1 2 4; do
  echo "== redis, $n process(es)"
  start_services "$n" "redis://127.0.0.1:$REDIS_PORT/load$n"
  load
  if [ "$n" = 4 ]; then
    echo "== redis, 4 processes, paced at 20000/s"
    load --rate 20000
  fi
  for p in "${pids[@]}"; do [ "$p" = "$REDIS_PID" ] || kill "$p"; done
  for p in "${pids[@]}"; do [ "$p" = "$REDIS_PID" ] || wait "$p" 2>/dev/null || true; done
  pids=("$REDIS_PID")
done
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
pids=()
fi

# A Redis Cluster of `masters` masters and as many replicas on loopback, AOF
# everysec as the README asks. redis-cli --cluster create wants three
# masters at least, so one master is joined by hand.
CLUSTER_BASE=$((PORT + 120))
start_cluster() {  # masters
  local nodes=$(($1 * 2)) seeds="" i
  node_pids=()
  for i in $(seq 0 $((nodes - 1))); do
    local port=$((CLUSTER_BASE + i))
    mkdir -p "$WORK/cluster$1-$port"
    redis-server --port "$port" --bind 127.0.0.1 --cluster-enabled yes --cluster-port $((port + 100)) \
      --cluster-config-file "$WORK/cluster$1-$port/nodes.conf" --cluster-node-timeout 2000 \
      --appendonly yes --appendfsync everysec --save "" --repl-diskless-sync-delay 0 \
      --dir "$WORK/cluster$1-$port" >/dev/null &
    redis_pids+=($!)
    node_pids+=($!)
    seeds="$seeds${seeds:+,}127.0.0.1:$port"
  done
  for i in $(seq 0 $((nodes - 1))); do
    until redis-cli -p $((CLUSTER_BASE + i)) ping >/dev/null 2>&1; do sleep 0.05; done
  done
  if [ "$1" = 1 ]; then
    redis-cli -p "$CLUSTER_BASE" cluster addslotsrange 0 16383 >/dev/null
    redis-cli -p $((CLUSTER_BASE + 1)) cluster meet 127.0.0.1 "$CLUSTER_BASE" $((CLUSTER_BASE + 100)) >/dev/null
    local id
    id="$(redis-cli -p "$CLUSTER_BASE" cluster myid)"
    until [ "$(redis-cli -p $((CLUSTER_BASE + 1)) cluster replicate "$id")" = OK ]; do sleep 0.1; done
  else
    local list=""
    for i in $(seq 0 $((nodes - 1))); do list="$list 127.0.0.1:$((CLUSTER_BASE + i))"; done
    # shellcheck disable=SC2086
    redis-cli --cluster create $list --cluster-replicas 1 --cluster-yes >/dev/null
  fi
  for i in $(seq 0 $((nodes - 1))); do
    until redis-cli -p $((CLUSTER_BASE + i)) cluster info | grep -q cluster_state:ok; do sleep 0.05; done
  done
  until [ "$(for i in $(seq 0 $((nodes - 1))); do redis-cli -p $((CLUSTER_BASE + i)) info replication; done \
    | grep -c 'slave0:.*state=online')" = "$1" ]; do sleep 0.1; done
  CLUSTER_SEEDS="$seeds"
  CLUSTER_NODES=$nodes
}
# Every run on a cluster starts from an empty board under the same prefix,
# so the shards' hash tags fall on the same slots run after run.
flush_cluster() {
  local i
  for i in $(seq 0 $((CLUSTER_NODES - 1))); do
    redis-cli -p $((CLUSTER_BASE + i)) flushall >/dev/null 2>&1 || true
  done
}
stop_cluster() {
  for p in "${redis_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  redis_pids=()
}

if [ "$PART" = pages ]; then
  start_cluster 3
  store="redis-cluster://$CLUSTER_SEEDS/load?shards=${PAGES_SHARDS:-12}"
  start_services 4 "$store"
  "$LOAD" --target "127.0.0.1:$PORT" --connections "$CONNECTIONS" --players "${PAGES_PLAYERS:-200000}" --seconds 1 \
    || echo "(load generator saw failures)"
  stop_services
  builds="after"
  start_services 1 "$store"
  declare -A at=([after]="$PORT")
  if [ -n "$BEFORE_DIR" ]; then
    builds="before after"
    at[before]=$((PORT + 2))
    PORT=${at[before]} start_services 1 "$store" "$BEFORE_DIR/server/quobbel-leaderboard"
  fi
  echo "== pages of 50 on a board of $(curl -s "http://127.0.0.1:$PORT/leaderboard/1/1/top?limit=1" \
    | sed 's/.*"total":\([0-9]*\).*/\1/') entries, ${PAGES_SHARDS:-12} shards, 3 masters (load average $(cut -d' ' -f1 /proc/loadavg))"
  offsets="${PAGES_OFFSETS:-0 5000 100000}"
  for _ in $(seq "${PAGES_ROUNDS:-15}"); do
    for offset in $offsets; do
      for build in $builds; do
        curl -s -o "$WORK/page-$build-$offset.json" -w "%{http_code} %{time_total}\n" \
          "http://127.0.0.1:${at[$build]}/leaderboard/1/1/top?offset=$offset&limit=50" >>"$WORK/times-$build-$offset"
      done
    done
  done
  for offset in $offsets; do
    for build in $builds; do
      printf 'offset %7s, %-6s: HTTP %s, median %s ms over %s reads\n' "$offset" "$build" \
        "$(cut -d' ' -f1 "$WORK/times-$build-$offset" | sort | uniq -c | tr -s ' ' | tr '\n' ' ')" \
        "$(cut -d' ' -f2 "$WORK/times-$build-$offset" | sort -n | awk '{t[NR] = $1} END {printf "%.2f", 1000 * t[int((NR + 1) / 2)]}')" \
        "$(wc -l <"$WORK/times-$build-$offset")"
    done
    if [ -n "$BEFORE_DIR" ]; then
      cmp -s "$WORK/page-before-$offset.json" "$WORK/page-after-$offset.json" \
        && echo "offset $offset: the same answer from both" || echo "offset $offset: the answers differ"
    fi
  done
  stop_services
  stop_cluster
  exit 0
fi
# The CPU time (utime + stime) of each cluster node so far, in clock ticks;
# node_cpu prints what each used between two of these, with its role.
node_ticks() {
  local p out=""
  for p in "${node_pids[@]}"; do out="$out $(awk '{print $14 + $15}' "/proc/$p/stat")"; done
  echo "$out"
}
node_cpu() {  # ticks before, ticks after
  local -a a=($1) b=($2)
  local i line="" role
  for i in $(seq 0 $((CLUSTER_NODES - 1))); do
    role="$(redis-cli -p $((CLUSTER_BASE + i)) role | head -1)"
    line="$line $role $((CLUSTER_BASE + i)): $(((b[i] - a[i]) * 1000 / $(getconf CLK_TCK))) ms;"
  done
  echo "node CPU:$line"
}

for round in $(seq "${LOAD_ROUNDS:-1}"); do
if [ "${CLUSTER_ANCHOR:-1}" = 1 ]; then
echo "== round $round: redis with AOF everysec, 4 processes (the anchor of the cluster runs; load average $(cut -d' ' -f1 /proc/loadavg))"
rm -rf "$WORK/aof"
mkdir -p "$WORK/aof"
redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --save "" --appendonly yes --appendfsync everysec \
  --dir "$WORK/aof" >/dev/null &
REDIS_PID=$!
sleep 0.3
start_services 4 "redis://127.0.0.1:$REDIS_PORT/aof"
load
service_cpu
stop_services
kill "$REDIS_PID"; wait "$REDIS_PID" 2>/dev/null || true
fi
for masters in ${CLUSTER_MASTERS:-1 3}; do
  start_cluster "$masters"
  for shards in $CLUSTER_SHARDS; do
    for build in ${BEFORE_DIR:+before} after; do
      flush_cluster
      service="$SERVICE"
      label=""
      if [ "$build" = before ]; then service="$BEFORE_DIR/server/quobbel-leaderboard"; label=", before"; fi
      echo "== round $round: redis cluster, $masters master(s) with a replica each, 4 processes, $shards shards$label (load average $(cut -d' ' -f1 /proc/loadavg))"
      start_services 4 "redis-cluster://$CLUSTER_SEEDS/load?shards=$shards${CLUSTER_QUERY:-}" "$service"
      ticks="$(node_ticks)"
      load
      node_cpu "$ticks" "$(node_ticks)"
      service_cpu
      stop_services
    done
  done
  stop_cluster
  rm -rf "$WORK"/cluster"$masters"-*
done
done
