#!/usr/bin/python3
"""Writes D<k>.gpr of one of two generated families into a folder.

  bench/families.py cycle  N FOLDER [--plain]
  bench/families.py zerolag N FOLDER

cycle: N activities (both dummies included) of durations 1..10, each linked from the
dummy start and to the dummy end, with about 15 finish-to-start arcs to random later
activities, plus the two arcs 2->3 (start-to-start 0) and 3->2 (start-to-start 1), a
cycle of positive length; --plain leaves those two out. Written as D1.gpr.

zerolag: activities 2..N-1 of duration 1, each linked from the dummy start and to the
dummy end, each with about 15 start-to-start arcs of lag 0 to random later activities
(random.seed(1), then 15 draws of random.randint(i + 1, n - 1) for each i). Written as
D<N>.gpr, so that the dialogue's instance number is N.
"""
import os
import random
import sys


def write(path, durations, succ):
    n = len(durations)
    lines = [f"{n} 1", "10"]
    for i in range(n):
        entries = succ[i]
        text = " ".join(f"{j + 1} {t} {k} {v}" for j, t, k, v in entries)
        lines.append(f"{durations[i]} 0 {len(entries)}" + (" " + text if text else ""))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def cycle(n, plain):
    random.seed(1)
    durations = [0] + [random.randint(1, 10) for _ in range(n - 2)] + [0]
    succ = [[] for _ in range(n)]
    succ[0] = [(j, 1, 1, 0) for j in range(1, n - 1)]
    for i in range(1, n - 1):
        later = sorted({random.randint(i + 1, n - 2) for _ in range(15)} if i + 1 <= n - 2 else set())
        succ[i] = [(j, 1, 3, 0) for j in later] + [(n - 1, 1, 3, 0)]
    if not plain:
        succ[1].append((2, 1, 1, 0))
        succ[2].append((1, 1, 1, 1))
    return durations, succ


def zerolag(n):
    random.seed(1)
    durations = [0] + [1] * (n - 2) + [0]
    later = [set() for _ in range(n)]
    for i in range(1, n - 1):
        for _ in range(15):
            later[i].add(random.randint(i + 1, n - 1))
    succ = [[] for _ in range(n)]
    succ[0] = [(j, 1, 1, 0) for j in range(1, n - 1)]
    for i in range(1, n - 1):
        succ[i] = [(j, 1, 1, 0) for j in sorted(later[i] - {n - 1})] + [(n - 1, 1, 1, 0)]
    return durations, succ


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("cycle", "zerolag"):
        sys.exit(__doc__)
    n = int(sys.argv[2])
    folder = sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    if sys.argv[1] == "cycle":
        durations, succ = cycle(n, "--plain" in sys.argv[4:])
        write(os.path.join(folder, "D1.gpr"), durations, succ)
    else:
        durations, succ = zerolag(n)
        write(os.path.join(folder, f"D{n}.gpr"), durations, succ)


if __name__ == "__main__":
    main()
