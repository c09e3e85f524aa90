#!/usr/bin/python3
"""Times the optimizer against C peers of the same pipeline, whole process against whole process:
the commands of one case take turns (A B C A B C ...) after a warm-up each, and the script prints
the medians, and the median of the paired ratios (ours / peer, run by run), so that a comparison
holds while the machine's speed drifts.

    bench/compare_with_peer.py [--runs N] [--only TEXT] [--layouts LIST] [--batch] [--pil] [--no-wait]

Peers (./scripts/build --bench builds them):
  C shrink   bench/c_pipeline: TurboJPEG, single-threaded, decoded at 1/2, 1/4 or 1/8 as far as
             the picture still covers the layout, 2 x 2-tap bilinear sampling
  C full     the same decoding at full size
  Pillow     ../shared/bench/peers/pil_pipe.py (--pil; portrait panel only)
Photos: build-bench/photos, made by bench/make_photos.sh (run first when missing). Layouts:
portrait/landscape panel (1200 x 1600 panel) x cover/contain. PSNR: ours against the same
optimizer decoding at full size. --batch: the upload dialog's batch on twenty 13-megapixel
photos (optimize_batch) against the C pipeline on two threads, per picture.
Wall time is time.perf_counter around the child; the machine's load is printed with the table.
Every round waits until the machine has been idle for 0.3 s (at most 30 s; --no-wait: never), so
that on a shared machine a round is not timed while another program takes a core.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(TOP, "build-bench", "bench")
LAYOUTS = {
    "pc": ("portrait panel, cover", []),
    "pn": ("portrait panel, contain", ["--contain"]),
    "lc": ("landscape panel, cover", ["--landscape"]),
    "ln": ("landscape panel, contain", ["--landscape", "--contain"]),
}


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), err))
    return wall


def idle_share(seconds=0.3):
    """The share of the machine's processor time that was idle over the next `seconds`."""
    def sample():
        with open("/proc/stat") as f:
            values = [int(v) for v in f.readline().split()[1:]]
        return values[3] + values[4], sum(values)
    idle0, total0 = sample()
    time.sleep(seconds)
    idle1, total1 = sample()
    return (idle1 - idle0) / max(1, total1 - total0)


QUIET = {"waited": 0, "busy": 0}


def wait_for_quiet(limit=30.0):
    """Waits (at most `limit` seconds) until the other processes leave the machine idle, so that
    a round is not timed while a build takes a core."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        if idle_share() > 0.9:
            QUIET["waited"] += 1
            return
    QUIET["busy"] += 1


def timed(commands, runs, quiet=True):
    """Runs the commands in turns; returns each one's wall times."""
    for cmd in commands:
        run(cmd)  # warm-up: the file cache, the dynamic loader
    times = [[] for _ in commands]
    for _ in range(runs):
        if quiet:
            wait_for_quiet()
        for i, cmd in enumerate(commands):
            times[i].append(run(cmd))
    return times


def paired(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--only", default="", help="only photos whose name contains this")
    ap.add_argument("--layouts", default="pc,pn,lc,ln")
    ap.add_argument("--photos", default=os.path.join(TOP, "build-bench", "photos"))
    ap.add_argument("--batch", action="store_true", help="the batch comparison only")
    ap.add_argument("--pil", action="store_true", help="Pillow as a further peer")
    ap.add_argument("--no-wait", action="store_true",
                    help="start every round at once, however busy the machine is")
    args = ap.parse_args()

    if not os.path.isdir(os.path.join(args.photos, "batch")):
        subprocess.run([os.path.join(TOP, "bench", "make_photos.sh"), args.photos], check=True)
    ours_tool = os.path.join(BENCH, "optimize_picture")
    c_tool = os.path.join(BENCH, "c_pipeline")
    pil_tool = os.path.join(TOP, "..", "shared", "bench", "peers", "pil_pipe.py")
    out = tempfile.mkdtemp(prefix="optimizer-bench-")
    print("load average before: %s" % load())

    if args.batch:
        photos = sorted(os.path.join(args.photos, "batch", f)
                        for f in os.listdir(os.path.join(args.photos, "batch")))
        os.makedirs(os.path.join(out, "ours"), exist_ok=True)
        os.makedirs(os.path.join(out, "c"), exist_ok=True)
        batch_tool = os.path.join(BENCH, "optimize_batch")
        ours, c = timed([[batch_tool, os.path.join(out, "ours")] + photos,
                         [c_tool, "--batch", "2", os.path.join(out, "c")] + photos], args.runs,
                        not args.no_wait)
        n = len(photos)
        print("batch of %d photos of 13 MP, portrait panel, cover: ours %.1f ms a photo, "
              "C on two threads %.1f ms a photo, ours / C %.3f"
              % (n, 1000 * statistics.median(ours) / n, 1000 * statistics.median(c) / n,
                 paired(ours, c)))
        print("load average after: %s" % load())
        print_quiet()
        return

    names = sorted(f for f in os.listdir(args.photos)
                   if f.lower().endswith(".jpg") and args.only in f)
    print("%-22s %-26s %8s %8s %8s %8s %8s %6s" % (
        "photo", "layout", "ours ms", "C ms", "C full", "/ C", "/ C full", "PSNR"))
    for name in names:
        src = os.path.join(args.photos, name)
        for key in args.layouts.split(","):
            label, flags = LAYOUTS[key]
            o = os.path.join(out, "ours.jpg")
            commands = [[ours_tool] + flags + [src, o],
                        [c_tool] + flags + [src, os.path.join(out, "c.jpg")],
                        [c_tool, "--full"] + flags + [src, os.path.join(out, "cfull.jpg")]]
            use_pil = args.pil and "--landscape" not in flags
            if use_pil:
                commands.append(["/usr/bin/python3", pil_tool] +
                                (["--contain"] if "--contain" in flags else []) +
                                [src, os.path.join(out, "pil.jpg")])
            times = timed(commands, args.runs, not args.no_wait)
            run([ours_tool, "--no-shrink"] + flags + [src, os.path.join(out, "full.jpg")])
            psnr = subprocess.run([ours_tool, "--psnr", o, os.path.join(out, "full.jpg")],
                                  capture_output=True, text=True).stdout.strip()
            line = "%-22s %-26s %8.0f %8.0f %8.0f %8.3f %8.3f %6s" % (
                name, label, 1000 * statistics.median(times[0]),
                1000 * statistics.median(times[1]), 1000 * statistics.median(times[2]),
                paired(times[0], times[1]), paired(times[0], times[2]), psnr)
            if use_pil:
                line += "  Pillow %.0f ms, / Pillow %.3f" % (
                    1000 * statistics.median(times[3]), paired(times[0], times[3]))
            print(line)
            sys.stdout.flush()
    print("ms: medians of whole-process wall times; / C: median of the paired ratios ours / "
          "C shrink-on-load; PSNR: ours against the optimizer decoding at full size")
    print("load average after: %s" % load())
    print_quiet()


def print_quiet():
    print("rounds started on an idle machine: %d; after waiting 30 s in vain: %d"
          % (QUIET["waited"], QUIET["busy"]))


if __name__ == "__main__":
    main()
