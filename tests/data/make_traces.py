#!/usr/bin/env python3
"""Writes the input traces of the reference cases (tests/data/<case>/trace.txt), one "x y" pair
per line. Run once; the traces are committed and the expected outputs are made from them by the
reference tests (ELX_UPDATE_REFERENCE=1). Only the standard library is used, with fixed seeds.

Usage: make_traces.py [DATA_DIR]   (default: the folder of this script)
"""
import math
import os
import random
import sys


def gauss(x, c, s, h):
    return h * math.exp(-0.5 * ((x - c) / s) ** 2)


def tailing(x, c, s, h, tau):
    """A Gaussian of width s convolved with an exponential decay of time tau (a tailing peak)."""
    r = s / tau
    return h * r * math.sqrt(math.pi / 2) * math.exp(0.5 * r * r - (x - c) / tau) * \
        math.erfc((r - (x - c) / s) / math.sqrt(2))


def write(path, xs, ys):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        for x, y in zip(xs, ys):
            f.write("%.10g %.6f\n" % (x, y))


def noisy():
    """12 min at 4 Hz: drifting, wavy baseline with noise; an overlapping pair, a shoulder, a
    tailing peak, a small peak near the detection limit and a broad one."""
    rng = random.Random(20240611)
    hz, n = 4, 12 * 60 * 4
    xs = [i / hz for i in range(n)]
    ys = []
    for x in xs:
        y = 0.05 + 0.00004 * x + 0.004 * math.sin(2 * math.pi * x / 400)
        y += gauss(x, 60, 3, 0.5)
        y += gauss(x, 150, 3.5, 0.8) + gauss(x, 166, 3.5, 0.5)   # overlapping pair
        y += gauss(x, 250, 2.5, 0.04)                           # small
        y += gauss(x, 380, 5, 1.2) + gauss(x, 393, 3, 0.3)       # main peak with a shoulder
        y += tailing(x, 500, 3, 0.6, 8)                          # tailing
        y += gauss(x, 620, 7, 0.2)                              # broad
        y += rng.gauss(0, 0.0004)
        ys.append(y)
    return xs, ys


def clean():
    """5 min at 5 Hz, flat baseline, no noise, three separated peaks."""
    hz, n = 5, 5 * 60 * 5
    xs = [i / hz for i in range(n)]
    ys = [0.01 + gauss(x, 50, 2, 1.0) + gauss(x, 120, 3, 0.3) + gauss(x, 200, 4, 0.6) for x in xs]
    return xs, ys


def start():
    """3 min at 10 Hz with a peak already running at the first point, and one later."""
    rng = random.Random(7)
    hz, n = 10, 3 * 60 * 10
    xs = [i / hz for i in range(n)]
    ys = [0.02 + gauss(x, 4, 2, 0.8) + gauss(x, 90, 3, 0.4) + rng.gauss(0, 0.0002) for x in xs]
    return xs, ys


def single():
    """4 min at 5 Hz in detector counts: one peak on a rising baseline with noise, integrated with
    the method a new document gets."""
    rng = random.Random(3)
    hz, n = 5, 4 * 60 * 5
    xs = [i / hz for i in range(n)]
    ys = [1200 + 0.5 * x + gauss(x, 120, 4, 52000) + rng.gauss(0, 25) for x in xs]
    return xs, ys


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, make in (("noisy", noisy), ("clean", clean), ("start", start), ("single", single)):
        xs, ys = make()
        write(os.path.join(root, name, "trace.txt"), xs, ys)


if __name__ == "__main__":
    main()
