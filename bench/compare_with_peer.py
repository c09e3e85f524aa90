#!/usr/bin/python3
"""Times the optimizer against a peer implementation of the same pipeline, whole process
against whole process, in one run: the two commands take turns (A B A B ...), after a warm-up
each, and the script prints the medians and the ratio of the medians per input and mode.

    bench/compare_with_peer.py [--runs N] [--tool PATH] [--peer PATH] [--inputs DIR]

Defaults: 7 runs; the tool build-bench/bench/optimize_picture (./scripts/build --bench); the peer
and the inputs from ../shared/bench beside the repository. Both write a 1200 x 1600 portrait
JPEG. Wall time is time.perf_counter around the child; peak memory is the child's ru_maxrss.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), err))
    return wall, usage.ru_maxrss / 1024.0  # MiB


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--tool", default=os.path.join(TOP, "build-bench/bench/optimize_picture"))
    ap.add_argument("--peer", default=os.path.join(TOP, "../shared/bench/peers/pil_pipe.py"))
    ap.add_argument("--inputs", default=os.path.join(TOP, "../shared/bench/inputs"))
    ap.add_argument("--only", default="", help="only inputs whose name contains this")
    args = ap.parse_args()

    names = sorted(f for f in os.listdir(args.inputs)
                   if f.lower().endswith((".jpg", ".jpeg", ".png", ".webp")) and args.only in f)
    out = tempfile.mkdtemp(prefix="optimizer-bench-")
    print("%-44s %9s %9s %7s %8s %8s %7s" % ("input / mode", "ours ms", "peer ms", "ratio",
                                            "ours MiB", "peer MiB", "PSNR"))
    for name in names:
        src = os.path.join(args.inputs, name)
        for mode in ("cover", "contain"):
            flag = ["--contain"] if mode == "contain" else []
            ours = [args.tool] + flag + [src, os.path.join(out, "ours.jpg")]
            full = [args.tool, "--no-shrink"] + flag + [src, os.path.join(out, "full.jpg")]
            peer = ["/usr/bin/python3", args.peer] + flag + [src, os.path.join(out, "peer.jpg")]
            run(ours)
            run(peer)
            a, b, ma, mb = [], [], [], []
            for _ in range(args.runs):
                t, m = run(ours)
                a.append(t)
                ma.append(m)
                t, m = run(peer)
                b.append(t)
                mb.append(m)
            run(full)
            psnr = subprocess.run([args.tool, "--psnr", os.path.join(out, "ours.jpg"),
                                   os.path.join(out, "full.jpg")],
                                  capture_output=True, text=True).stdout.strip()
            print("%-44s %9.0f %9.0f %7.3f %8.1f %8.1f %7s" % (
                name + " / " + mode, 1000 * statistics.median(a), 1000 * statistics.median(b),
                statistics.median(a) / statistics.median(b), max(ma), max(mb), psnr))
            sys.stdout.flush()
    print("ratio = median of ours / median of the peer; PSNR = ours against the same pipeline "
          "decoding at full size")


if __name__ == "__main__":
    main()
