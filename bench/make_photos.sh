#!/usr/bin/env bash
# Makes the benchmark photos of 13, 20 and 24 megapixels, landscape and portrait, from the shared
# 20-megapixel photo with ImageMagick (Debian's imagemagick), the same bytes on every run with the
# same tools: cut to the camera's proportions, resized, stored as a phone stores them (baseline,
# quality 92, 4:2:0 chroma; the 20-megapixel one keeps its own 4:2:2).
#
#   bench/make_photos.sh [OUTDIR]     default: build-bench/photos
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$top/build-bench/photos}
# The shared inputs beside the checkout (a worktree sits one folder deeper).
inputs=${QUILLORA_BENCH_INPUTS:-}
for dir in "$top/../shared/bench/inputs" "$top/../../shared/bench/inputs"; do
    [ -z "$inputs" ] && [ -d "$dir" ] && inputs=$dir
done
src=$inputs/p20_kleiber_6028x3391.jpg
[ -f "$src" ] || { echo "make_photos: no $src" >&2; exit 1; }
mkdir -p "$out"

make() { # NAME CROP SIZE SAMPLING [ROTATE]
    local name=$1 crop=$2 size=$3 sampling=$4 rotate=${5:-0}
    [ -s "$out/$name" ] && return
    convert "$src" -gravity center -crop "$crop+0+0" +repage -filter Triangle -resize "$size!" \
        -rotate "$rotate" -strip -interlace none -sampling-factor "$sampling" -quality 92 \
        "$out/$name.tmp.jpg"
    mv "$out/$name.tmp.jpg" "$out/$name"
}

make l13_4160x3120.jpg 4521x3391 4160x3120 2x2
make p13_3120x4160.jpg 4521x3391 4160x3120 2x2 90
make l20_6028x3391.jpg 6028x3391 6028x3391 2x1
make p20_3391x6028.jpg 6028x3391 6028x3391 2x1 90
make l24_6000x4000.jpg 5087x3391 6000x4000 2x2
make p24_4000x6000.jpg 5087x3391 6000x4000 2x2 90
echo "$out"
