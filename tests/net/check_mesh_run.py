#!/usr/bin/env python3
"""Checks the reports of the peers of one multi-process session run.

Usage: check_mesh_run.py OUTDIR PEERS ENDED KILLED
Peer i (1-based) wrote OUTDIR/peer<i>.out. ENDED left the session by
itself, KILLED was killed; the others must agree on the roster (ids, names,
order) and on the host (the earliest joined, the smallest id), and each must
have received every other peer's lines once and in order. Of the killed
peer's lines a tail may be missing (what it sent while an earlier line
waited for a resend never comes), but what arrived is its first lines,
once each and in order.
"""
import sys


def read(path):
    report = {"id": None, "sent": 0, "lines": [], "final": None, "ended": False, "failed": []}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            word, _, rest = line.rstrip("\n").partition(" ")
            if word == "JOINED":
                report["id"] = int(rest)
            elif word == "SENT":
                report["sent"] = int(rest)
            elif word == "LINE":
                sender, _, text = rest.partition(" ")
                report["lines"].append((sender, text))
            elif word == "ENDED":
                report["ended"] = True
            elif word == "FAILED":
                report["failed"].append(rest)
            elif word == "FINAL":
                local, host, count, roster = (rest.split(" ") + [""])[:4]
                entries = [e.split(":", 1) for e in roster.split(",") if e]
                report["final"] = (int(local), int(host), int(count), [(int(i), n) for i, n in entries])
    return report


def main():
    outdir, peers, ended, killed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    reports = {i: read(f"{outdir}/peer{i}.out") for i in range(1, peers + 1)}
    faults = []
    for i, r in reports.items():
        if r["id"] is None:
            faults.append(f"peer{i} never joined {r['failed']}")
    survivors = [i for i in reports if i not in (ended, killed)]
    finals = {}
    for i in survivors:
        final = reports[i]["final"]
        if final is None:
            faults.append(f"peer{i} wrote no final roster")
            continue
        finals[i] = final
    if finals:
        first = next(iter(finals.values()))
        for i, (local, host, count, roster) in finals.items():
            if (host, count, roster) != (first[1], first[2], first[3]):
                faults.append(f"peer{i} disagrees: host {host} count {count} roster {roster}, "
                              f"first {first[1]} {first[2]} {first[3]}")
        local, host, count, roster = first
        ids = [e[0] for e in roster]
        if ids != sorted(ids):
            faults.append(f"roster not in join order: {ids}")
        if roster and host != roster[0][0]:
            faults.append(f"host {host} is not the earliest joined {roster[0][0]}")
        expected = sorted(reports[i]["id"] for i in survivors if reports[i]["id"] is not None)
        if ids != expected or count != len(expected):
            faults.append(f"roster {ids} (count {count}) is not the survivors {expected}")
        names = {reports[i]["id"]: f"P{i}" for i in survivors}
        for pid, name in roster:
            if names.get(pid) != name:
                faults.append(f"id {pid} carries name {name}, not {names.get(pid)}")
    for i in survivors:
        for j in reports:
            if j == i:
                continue
            got = [t for s, t in reports[i]["lines"] if s == f"P{j}"]
            sent = reports[j]["sent"]
            want = [f"P{j} {k}" for k in range(sent)]
            if j == killed and got == want[:len(got)]:
                continue
            if got != want:
                faults.append(f"peer{i} got from peer{j} {len(got)} lines {got[:3]}..{got[-3:]}, "
                              f"sent {sent}")
    if reports[ended]["sent"] == 0 or not reports[ended]["ended"]:
        faults.append("the host did not end mid-session")
    for f in faults:
        print("FAULT:", f)
    print(f"{len(survivors)} survivors checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
