#!/usr/bin/env bash
# Peak memory of quillora-cli sending a batch of large photos to the demo frame: 20 JPEG files of
# about 50 MB each (generated here, reproducibly, and removed afterwards; never committed). A batch
# reads and decodes each file when its turn comes, so the peak stays far below the batch's size.
# Usage: bench/cli_batch_memory.sh [BUILD_DIR]   (default: build-bench, else build)
# Prints the peak resident size in MB and exits 1 when it is 300 MB or more.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    build="$top/build-bench"
    [ -x "$build/src/cli/quillora-cli" ] || build="$top/build"
fi
tool="$build/src/cli/quillora-cli"
[ -x "$tool" ] || { echo "cli_batch_memory: no $tool; build it first" >&2; exit 2; }
for need in cjpeg python3 /usr/bin/time; do
    command -v "$need" >/dev/null || { echo "cli_batch_memory: $need is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One photo of noise (the worst case for a JPEG's size), from a fixed seed: 4000 x 3100 at
# quality 100 without chroma subsampling is a little over 50 MB.
python3 - "$work/noise.ppm" <<'PY'
import random, sys
width, height = 4000, 3100
random.seed(26)
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    for _ in range(height):
        out.write(random.randbytes(width * 3))
PY
cjpeg -quality 100 -sample 1x1 -outfile "$work/photo.jpg" "$work/noise.ppm"
rm "$work/noise.ppm"
files=()
for i in $(seq -w 1 20); do
    cp "$work/photo.jpg" "$work/photo-$i.jpg"
    files+=("$work/photo-$i.jpg")
done
rm "$work/photo.jpg"
size=$(stat -c %s "${files[0]}")
echo "cli_batch_memory: 20 files of $((size / 1000000)) MB, $(( size * 20 / 1000000 )) MB in all"

mkdir "$work/tmp"
TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$tool" --demo send "${files[@]}" \
    >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 2; }
grep -q "Successfully uploaded 20 images" "$work/out.txt" || { cat "$work/out.txt" >&2; exit 2; }
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
echo "cli_batch_memory: peak resident size $((peak_kb / 1024)) MB (limit 300 MB), wall time $wall"
[ $((peak_kb / 1024)) -lt 300 ]
