#!/usr/bin/env bash
# Network play across real processes: peers in network namespaces of their
# own, joined through a router namespace whose forwarder delays every frame
# 200 ms and drops 5 % of them. The first peer hosts, the others join; each
# sends numbered chat lines; the host ends its session midway, then the last
# peer is killed. The survivors must agree on the roster and the host, and
# each must have every line once and in order (of the killed peer's, a
# first part, once each and in order).
#
# Usage: mesh_namespace_test.sh PEER_PROGRAM   (MESH_PEERS, default 8)
# Everything runs inside fresh network and mount namespaces made here, so
# no traffic leaves them and the kernel removes them when the run ends.
# Exits 77 (skipped) where namespaces cannot be made.
set -u
peer_program=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
peers=${MESH_PEERS:-8}
lines=${MESH_LINES:-20}

skip() { echo "SKIP: $*"; exit 77; }
# The system's own interpreter where there is one: it starts in a tenth of
# the time of a version manager's shim.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 2>/dev/null)

if [ -z "${QV_MESH_INSIDE:-}" ]; then
  for tool in unshare ip mount; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
  [ -n "$python" ] || skip "python3 is not installed"
  user_ns=()
  [ "$(id -u)" = 0 ] || user_ns=(-r)
  unshare "${user_ns[@]}" -n -m --propagation private true 2>/dev/null \
    || skip "this machine refuses to make network namespaces"
  QV_MESH_INSIDE=1 exec unshare "${user_ns[@]}" -n -m --propagation private \
    bash "$0" "$peer_program"
fi

# From here on: our own network and mount namespaces.
mkdir -p /run/netns 2>/dev/null
mount -t tmpfs qv-netns /run/netns || skip "no private place for namespace names"
out=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for ns in $(ip netns list | awk '{print $1}'); do ip netns delete "$ns" 2>/dev/null; done
  umount /run/netns 2>/dev/null
  [ -n "${MESH_KEEP:-}" ] && cp -r "$out/." "$MESH_KEEP/"
  rm -rf "$out"
}
trap cleanup EXIT

ip netns add qvr || skip "ip netns cannot make namespaces here"
ip -n qvr link set lo up
ports=()
for i in $(seq 1 "$peers"); do
  ip netns add "qvp$i"
  ip link add "qva$i" type veth peer name "qvb$i" || skip "no veth links here"
  ip link set "qva$i" netns "qvp$i"
  ip link set "qvb$i" netns qvr
  ip netns exec "qvp$i" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 2>/dev/null
  ip -n "qvp$i" addr add "10.77.0.$i/24" dev "qva$i"
  ip -n "qvp$i" link set lo up
  ip -n "qvp$i" link set "qva$i" up
  ip -n qvr link set "qvb$i" up
  ports+=("qvb$i")
done

ip netns exec qvr "$python" "$here/frame_forwarder.py" --delay-ms 200 --loss 5 --seed 7 \
  --run-s $((40 + peers * 2)) "${ports[@]}" >"$out/forwarder.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do grep -q ready "$out/forwarder.out" 2>/dev/null && break; sleep 0.1; done

# The lines start once all have joined; the host ends after half of its
# lines, the last peer dies a second later, and the others run on long
# enough to see it gone (5 s) and settle.
join_gap=300
run_ms=$((peers * 300 + 16000))
common=(--port 2345 --lines "$lines" --interval-ms 250 --wait-players "$peers"
        --linger-ms $((peers * join_gap + 1000)))
ip netns exec qvp1 "$peer_program" --host --name P1 "${common[@]}" \
  --end-after-lines $((lines / 2)) --run-ms "$run_ms" >"$out/peer1.out" 2>&1 &
pids+=($!)
sleep 0.5
for i in $(seq 2 "$peers"); do
  ip netns exec "qvp$i" "$peer_program" --connect 10.77.0.1 --name "P$i" "${common[@]}" \
    --run-ms $((run_ms - (i - 1) * join_gap)) >"$out/peer$i.out" 2>&1 &
  pids+=($!)
  sleep "0.$join_gap"
done
for _ in $(seq 1 300); do grep -q ENDED "$out/peer1.out" && break; sleep 0.1; done
sleep 1
kill -9 "${pids[$peers]}" 2>/dev/null
echo "the host ended; killed peer$peers"

for i in $(seq 1 "$peers"); do wait "${pids[$i]}" 2>/dev/null; done
"$python" "$here/check_mesh_run.py" "$out" "$peers" 1 "$peers"
status=$?
if [ $status -ne 0 ]; then
  for i in $(seq 1 "$peers"); do echo "== peer$i"; grep -v '^LINE' "$out/peer$i.out" | tail -n 5; done
fi
exit $status
