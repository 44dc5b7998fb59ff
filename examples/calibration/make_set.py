#!/usr/bin/env python3
"""Writes a synthetic lactose calibration set as CSV chromatograms.

Refractive-index runs of 15 minutes, sampled at 5 points per second: a lactose peak at
6.2 minutes whose area grows linearly with the concentration, a smaller peak of another sugar
at 8.5 minutes, a drifting baseline and detector noise. Four standards of known lactose
concentration (std_0.5.csv ... std_8.csv) and three unknowns (unknown_1.csv ... unknown_3.csv);
truth.csv lists the concentrations the unknowns were made with. The set is the same on every
run (fixed seed).

    python3 make_set.py [FOLDER]      (default: the current folder)
"""
import math
import os
import random
import sys

RATE = 5.0                  # points per second
RUN_MIN = 15.0              # minutes
LACTOSE_MIN = 6.2           # retention time, minutes
LACTOSE_SIGMA_MIN = 0.09
OTHER_MIN = 8.5
OTHER_SIGMA_MIN = 0.11
RESPONSE = 1000.0           # peak height (nRIU) per mg/mL of lactose
NOISE = 0.4                 # standard deviation of the detector noise, nRIU

STANDARDS = [0.5, 1.0, 2.0, 4.0, 8.0]          # mg/mL
UNKNOWNS = [1.37, 3.05, 6.4]                    # mg/mL


def signal(rng, lactose, other):
    """The points (time in minutes, signal in nRIU) of one run."""
    offset = rng.uniform(-20.0, 20.0)
    drift = rng.uniform(-2.0, 2.0)                  # nRIU per minute
    shift = rng.uniform(-0.02, 0.02)                # retention time jitter, minutes
    n = int(RUN_MIN * 60 * RATE) + 1
    for i in range(n):
        t = i / (RATE * 60.0)
        y = offset + drift * t + rng.gauss(0.0, NOISE)
        y += RESPONSE * lactose * math.exp(-0.5 * ((t - LACTOSE_MIN - shift) / LACTOSE_SIGMA_MIN) ** 2)
        y += RESPONSE * other * math.exp(-0.5 * ((t - OTHER_MIN - shift) / OTHER_SIGMA_MIN) ** 2)
        yield t, y


def write(path, points):
    with open(path, "w", newline="\n") as f:
        f.write("time,signal\n")
        for t, y in points:
            f.write("%.5f,%.3f\n" % (t, y))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261213)
    for c in STANDARDS:
        write(os.path.join(folder, "std_%g.csv" % c), signal(rng, c, 0.3))
    with open(os.path.join(folder, "truth.csv"), "w", newline="\n") as truth:
        truth.write("file,lactose\n")
        for i, c in enumerate(UNKNOWNS, 1):
            name = "unknown_%d" % i
            write(os.path.join(folder, name + ".csv"), signal(rng, c, rng.uniform(0.2, 0.6)))
            truth.write("%s,%g\n" % (name, c))


if __name__ == "__main__":
    main()
