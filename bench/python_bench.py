"""The Python module against the command and matplotlib, side by side, on
the largest grid (1000 rows of 999 float64 values):

  surfgram.plot(z, kind=K).save("x.png")        in a fresh interpreter
  surfgram -ni [-surfaceplot] z.npy; scenevu --png x.png z.scn
  matplotlib plot_surface(rstride=1, cstride=1) + savefig    (one run)

Each run is a process of its own: its wall time and peak memory (the
interpreter's, NumPy's and the array's before the plot are given apart).

  PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--build build] [--reps 5] [--no-matplotlib]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

MODULE_RUN = """
import resource, sys, time
import numpy as np
import surfgram
z = np.load(sys.argv[1])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
surfgram.plot(z, kind=sys.argv[3]).save(sys.argv[2])
print(time.perf_counter() - t0, before)
"""

MATPLOTLIB_RUN = """
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
z = np.load(sys.argv[1])
t0 = time.perf_counter()
y, x = np.mgrid[0:z.shape[0], 0:z.shape[1]]
fig = plt.figure(figsize=(10, 8), dpi=100)
ax = fig.add_subplot(projection="3d")
ax.plot_surface(x, y, z, rstride=1, cstride=1, cmap="viridis")
fig.savefig(sys.argv[2])
print(time.perf_counter() - t0)
"""


def run(args, env=None):
    """(wall seconds, peak memory in MB, standard output) of a process."""
    t0 = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.perf_counter() - t0
    if child.returncode != 0:
        sys.exit(f"failed: {' '.join(args)}")
    return seconds, usage.ru_maxrss / 1024, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--no-matplotlib", action="store_true")
    options = parser.parse_args()
    surfgram_command = os.path.join(options.build, "surfgram")
    scenevu = os.path.join(options.build, "scenevu")
    python = sys.executable
    env = dict(os.environ, PYTHONPATH=os.path.join(options.build, "python"))

    with tempfile.TemporaryDirectory() as work:
        i = np.arange(1000)[:, None]
        j = np.arange(999)[None, :]
        z = 10 * np.sin(i * 0.01) * np.cos(j * 0.013) + (i + j) * 0.001
        data = os.path.join(work, "z.npy")
        np.save(data, z)
        array_mb = z.nbytes / 2**20
        print(f"grid: {z.shape[0]} x {z.shape[1]} float64 ({array_mb:.1f} MB), {options.reps} runs each, medians")
        for kind, flags in (("surface", ["-surfaceplot"]), ("mesh", [])):
            module, module_peak, module_base = [], 0, 0
            command, command_peak = [], 0
            for _ in range(options.reps):
                wall, peak, out = run([python, "-c", MODULE_RUN, data, os.path.join(work, "m.png"), kind], env)
                seconds, before = out.split()
                module.append(float(seconds))
                module_peak = max(module_peak, peak)
                module_base = max(module_base, int(before) / 1024)
                write, write_peak, _ = run([surfgram_command, "-ni", *flags, data])
                draw, draw_peak, _ = run([scenevu, "--png", os.path.join(work, "c.png"), os.path.join(work, "z.scn")])
                command.append(write + draw)
                command_peak = max(command_peak, write_peak, draw_peak)
            m, c = statistics.median(module), statistics.median(command)
            print(f"{kind}:")
            print(f"  plot(z, kind={kind!r}).save('x.png'): {m:.3f} s, peak {module_peak:.0f} MB "
                  f"({module_base:.0f} MB before the plot: interpreter, NumPy, the array)")
            print(f"  surfgram -ni {' '.join(flags)} + scenevu --png: {c:.3f} s, peak {command_peak:.0f} MB "
                  f"(the larger of the two processes)")
            print(f"  module / command: {m / c:.2f} x the time; "
                  f"{module_peak - module_base:.0f} MB beside the interpreter's, "
                  f"against {command_peak:.0f} + {array_mb:.0f} MB")
            if kind == "surface":
                surface_time = m
        if not options.no_matplotlib:
            wall, peak, out = run([python, "-c", MATPLOTLIB_RUN, data, os.path.join(work, "mpl.png")])
            seconds = float(out)
            print(f"matplotlib plot_surface(rstride=1, cstride=1) + savefig: {seconds:.2f} s, peak {peak:.0f} MB")
            print(f"  matplotlib / module (surface): {seconds / surface_time:.1f} x the time")


if __name__ == "__main__":
    main()
