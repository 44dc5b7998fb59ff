#!/usr/bin/python3
"""Peak processing side by side: `elx integrate` against the scipy pipeline a scientist would
otherwise write (Gaussian smoothing, a rolling-minimum baseline, find_peaks with peak_widths,
trapezoid areas), on the same synthetic chromatograms.

Usage: compare_scipy.py ELX_BINARY [WORK_DIR]
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.ndimage import gaussian_filter1d, minimum_filter1d, uniform_filter1d
from scipy.signal import find_peaks, peak_widths

# name, minutes, rate (Hz), lines, peaks in all
SIZES = [
    ("10 min, 10 Hz, 1 line", 10, 10, 1, 6),
    ("1 h, 25 Hz, 1 line, 40 peaks", 60, 25, 1, 40),
    ("2 h, 100 Hz, 4 lines, 200 peaks", 120, 100, 4, 200),
]
MIN_PEAK_WIDTH = 6.0  # s
MIN_PEAK_HEIGHT = 0.02
BASE_MIN_INTERVAL = 20.0  # s
BASE_MAX_DIFF = 0.005
REPEATS = 5


def synth(minutes, hz, peaks, seed):
    """One line: Gaussian peaks on a slowly drifting baseline with a little noise."""
    rng = np.random.default_rng(seed)
    n = int(minutes * 60 * hz)
    x = np.arange(n, dtype=np.float64) / hz
    y = 0.02 + 0.01 * np.sin(x / (minutes * 60) * np.pi)
    duration = minutes * 60
    slots = np.linspace(60, duration - 60, peaks)
    truth = []
    for c in slots:
        c = c + rng.uniform(-5, 5)
        s = rng.uniform(1.5, 4.0)
        h = rng.uniform(0.1, 2.0)
        lo, hi = np.searchsorted(x, [c - 8 * s, c + 8 * s])
        y[lo:hi] += h * np.exp(-0.5 * ((x[lo:hi] - c) / s) ** 2)
        truth.append(c)
    y += rng.normal(0, 0.0003, n)
    return x.astype(np.float32), y.astype(np.float32), np.array(truth)


def write_asc(path, lines):
    """A sample record with one data line per array, and a method, in the text record form."""
    with open(path, "w", newline="") as f:
        w = lambda s: f.write(s + "\r\n")
        w("VXA begin")
        w("  SampleName=bench")
        for i, (x, y, _) in enumerate(lines):
            w("  VXAD begin")
            w("    DataName=L%d" % i)
            w("    Data begin")
            pts = np.empty(2 * len(x), dtype="<f4")
            pts[0::2] = x
            pts[1::2] = y
            raw = pts.tobytes().hex().upper()
            for k in range(0, len(raw), 72):
                w("      " + raw[k:k + 72])
            w("    end")
            w("  end")
        w("  VXM begin")
        w("    BaseMinInterval=%g" % BASE_MIN_INTERVAL)
        w("    BaseMaxDiff=%g" % BASE_MAX_DIFF)
        w("    MinPeakHeight=%g" % MIN_PEAK_HEIGHT)
        w("    MinPeakWidth=%g" % MIN_PEAK_WIDTH)
        w("    DefDataName=L0")
        # The method's peak table: every line but the default one reports known peaks only.
        w("    VXP begin")
        for i, (_, _, truth) in enumerate(lines):
            for j, c in enumerate(truth):
                w("      VXPR begin")
                w("        PeakName=P%d_%d" % (i, j + 1))
                w("        X=%g" % c)
                w("        Window=30")
                w("        DataName=L%d" % i)
                w("      end")
        w("    end")
        w("  end")
        w("end")


def scipy_pipeline(x, y):
    """The usual scipy steps on one line; returns apex times and areas (signal x points)."""
    dt = float(x[1] - x[0])
    smooth = gaussian_filter1d(y.astype(np.float64), MIN_PEAK_WIDTH / 2 / dt)
    win = max(3, int(BASE_MIN_INTERVAL * 3 / dt))
    base = uniform_filter1d(minimum_filter1d(smooth, win), win)
    signal = smooth - base
    peaks, _ = find_peaks(signal, height=MIN_PEAK_HEIGHT, distance=max(1, int(MIN_PEAK_WIDTH / dt)),
                          prominence=MIN_PEAK_HEIGHT)
    _, _, left, right = peak_widths(signal, peaks, rel_height=0.99)
    raw = y.astype(np.float64) - base
    areas = [np.trapz(raw[int(l):int(np.ceil(r)) + 1]) for l, r in zip(left, right)]
    return x[peaks].astype(np.float64), np.array(areas)


def run_elx(elx, path):
    out = subprocess.run([elx, "integrate", path, "--csv", "--time-unit", "s", "--timing", "--repeat", str(REPEATS)],
                         check=True, capture_output=True, text=True)
    rows = list(csv.DictReader(io.StringIO(out.stdout)))
    ms = float(out.stderr.strip().split("processing_ms=")[1].split()[0])
    return rows, ms


def agreement(a, b, tol):
    """How many of a have a partner in b within tol."""
    b = np.sort(b)
    if len(b) == 0:
        return 0
    idx = np.clip(np.searchsorted(b, a), 1, len(b) - 1)
    near = np.minimum(np.abs(b[idx - 1] - a), np.abs(b[idx] - a))
    return int(np.sum(near <= tol))


def main():
    elx = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="elx-scipy-")
    os.makedirs(work, exist_ok=True)
    print("%-34s %12s %12s %8s   %s" % ("size", "elx ms", "scipy ms", "ratio", "peaks: truth / elx / scipy / elx~scipy"))
    for k, (name, minutes, hz, nlines, npeaks) in enumerate(SIZES):
        lines = [synth(minutes, hz, npeaks // nlines, seed=100 * k + i) for i in range(nlines)]
        asc = os.path.join(work, "size%d.ASC" % k)
        vxf = os.path.join(work, "size%d.VXF" % k)
        write_asc(asc, lines)
        subprocess.run([elx, "convert", asc, vxf], check=True)
        rows, elx_best = run_elx(elx, vxf)
        sp_ms = []
        for _ in range(REPEATS):
            t = time.perf_counter()
            found = [scipy_pipeline(x, y) for x, y, _ in lines]
            sp_ms.append((time.perf_counter() - t) * 1000)
        truth = sum(len(t) for _, _, t in lines)
        elx_count = len(rows)
        sp_count = sum(len(f[0]) for f in found)
        both = 0
        for i, (x, y, t) in enumerate(lines):
            ours = np.array([float(r["time_s"]) for r in rows if r["line"] == "L%d" % i])
            both += agreement(ours, found[i][0], MIN_PEAK_WIDTH / 2)
        e, s = elx_best, min(sp_ms)
        print("%-34s %12.2f %12.2f %7.1fx   %d / %d / %d / %d" % (name, e, s, s / e, truth, elx_count, sp_count, both))


if __name__ == "__main__":
    main()
