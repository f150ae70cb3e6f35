#!/usr/bin/env bash
# What TLS and Sentinel cost the leaderboard service, each beside its anchor
# in the same run: one redis-server listening on a plain and a TLS port
# (certificates of a throwaway authority made here), one service process,
# plain redis:// then rediss://, twice, alternating; then a master with a
# replica behind one sentinel: redis:// with ?wait=200 (the same durability)
# then redis-sentinel://, twice.
# Usage: scripts/leaderboard_load_redis_link.sh [BUILD_DIR]
set -euo pipefail
PORT=18490
PLAIN=18491
TLS=18492
REPLICA=18493
SENTINEL=18494
# shellcheck source=scripts/leaderboard_load_common.sh
source "$(dirname "$0")/leaderboard_load_common.sh"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$WORK/ca.key" -out "$WORK/ca.pem" \
  -days 1 -subj "/CN=load test authority" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$WORK/server.key" -out "$WORK/server.csr" \
  -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > "$WORK/ext"
openssl x509 -req -in "$WORK/server.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" -CAcreateserial \
  -out "$WORK/server.pem" -days 1 -extfile "$WORK/ext" 2>/dev/null

run() {  # label store
  echo "== $1"
  start_services 1 "$2"
  "$LOAD" --target "127.0.0.1:$PORT" --connections 64 --players "$PLAYERS" --seconds "$SECONDS_PER_RUN" \
    || echo "(load generator saw failures)"
  stop_services
}

mkdir -p "$WORK/one"
redis-server --port "$PLAIN" --tls-port "$TLS" --bind 127.0.0.1 --tls-cert-file "$WORK/server.pem" \
  --tls-key-file "$WORK/server.key" --tls-ca-cert-file "$WORK/ca.pem" --tls-auth-clients no \
  --save "" --appendonly no --dir "$WORK/one" >/dev/null &
ONE=$!
redis_pids+=("$ONE")
until redis-cli -p "$PLAIN" ping >/dev/null 2>&1; do sleep 0.05; done
for round in 1 2; do
  run "redis:// plain TCP (anchor), round $round" "redis://127.0.0.1:$PLAIN/plain$round"
  run "rediss:// verified TLS, round $round" "rediss://127.0.0.1:$TLS/tls$round?ca=$WORK/ca.pem"
done
kill "$ONE"; wait "$ONE" 2>/dev/null || true

mkdir -p "$WORK/master" "$WORK/replica"
redis-server --port "$PLAIN" --bind 127.0.0.1 --save "" --appendonly no --dir "$WORK/master" >/dev/null &
redis_pids+=($!)
redis-server --port "$REPLICA" --bind 127.0.0.1 --save "" --appendonly no --dir "$WORK/replica" \
  --replicaof 127.0.0.1 "$PLAIN" >/dev/null &
redis_pids+=($!)
until redis-cli -p "$REPLICA" info replication 2>/dev/null | grep -q master_link_status:up; do sleep 0.05; done
printf 'port %s\nbind 127.0.0.1\ndir %s\nsentinel monitor board 127.0.0.1 %s 1\n' "$SENTINEL" "$WORK" "$PLAIN" \
  > "$WORK/sentinel.conf"
redis-server "$WORK/sentinel.conf" --sentinel >/dev/null &
redis_pids+=($!)
until redis-cli -p "$SENTINEL" sentinel replicas board 2>/dev/null | grep -q '^ok$'; do sleep 0.1; done
for round in 1 2; do
  run "redis://master?wait=200 (anchor: a replica holds each report), round $round" \
    "redis://127.0.0.1:$PLAIN/anchor$round?wait=200"
  run "redis-sentinel:// (wait=200 by default), round $round" \
    "redis-sentinel://127.0.0.1:$SENTINEL/board/sentinel$round"
done
