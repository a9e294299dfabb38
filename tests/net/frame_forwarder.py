#!/usr/bin/env python3
"""A slow, lossy Ethernet switch for the network-namespace tests.

Runs in the router namespace with one raw socket per router-side veth: every
frame that arrives is held for the delay and then sent out of the port its
destination was learned on (or out of every other port while unknown); IPv4
frames are dropped at the given rate, from a seeded sequence. It stands in
for `tc netem`, which this kernel lacks. It stops by itself after --run-s.
"""
import argparse
import heapq
import random
import select
import socket
import time

ETH_P_ALL = 3
PACKET_OUTGOING = 4


def without_udp_checksum(frame):
    """Frames leave a veth before the checksum offload has filled in the UDP
    checksum; sent on as they are, the receiver would drop them. A zero
    checksum means "none" for UDP over IPv4."""
    if frame[12:14] != b"\x08\x00" or len(frame) < 34 or frame[23] != 17:
        return frame
    udp = 14 + (frame[14] & 0x0F) * 4
    if len(frame) < udp + 8:
        return frame
    return frame[:udp + 6] + b"\x00\x00" + frame[udp + 8:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--delay-ms", type=float, default=200)
    parser.add_argument("--loss", type=float, default=5, help="percent of IPv4 frames dropped")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--run-s", type=float, default=120)
    parser.add_argument("ports", nargs="+")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    delay = args.delay_ms / 1000.0
    ports = []
    for name in args.ports:
        s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        s.bind((name, 0))
        s.setblocking(False)
        ports.append(s)
    where = {}  # MAC -> port
    pending = []  # (due, sequence, port index, frame)
    sequence = 0
    end = time.monotonic() + args.run_s
    print("forwarder ready", flush=True)
    while time.monotonic() < end:
        now = time.monotonic()
        timeout = 0.05 if not pending else max(0.0, min(0.05, pending[0][0] - now))
        readable, _, _ = select.select(ports, [], [], timeout)
        now = time.monotonic()
        for s in readable:
            while True:
                try:
                    frame, address = s.recvfrom(65536)
                except BlockingIOError:
                    break
                if address[2] == PACKET_OUTGOING or len(frame) < 14:
                    continue
                where[frame[6:12]] = s
                if frame[12:14] == b"\x08\x00" and rng.random() * 100 < args.loss:
                    continue
                frame = without_udp_checksum(frame)
                target = where.get(frame[0:6])
                outs = [target] if target is not None else ports
                for out in outs:
                    if out is s:
                        continue
                    heapq.heappush(pending, (now + delay, sequence, ports.index(out), frame))
                    sequence += 1
        while pending and pending[0][0] <= now:
            _, _, index, frame = heapq.heappop(pending)
            try:
                ports[index].send(frame)
            except OSError:
                pass


if __name__ == "__main__":
    main()
