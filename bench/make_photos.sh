#!/usr/bin/env bash
# Makes the benchmark photos of 13, 20 and 24 megapixels, landscape and portrait (and a batch of
# twenty 13-megapixel ones in batch/), from the shared 20-megapixel photo with ImageMagick
# (Debian's imagemagick), the same bytes on every run with the same tools: cut to the camera's
# proportions, resized, stored as a phone stores them (baseline, quality 92, 4:2:0 chroma; the
# 20-megapixel one keeps its own 4:2:2).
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

# A batch of twenty 13-megapixel photos: the 4:3 window moved across the photo.
mkdir -p "$out/batch"
for n in $(seq 0 19); do
    name=$(printf 'b%02d_4160x3120.jpg' "$n")
    [ -s "$out/batch/$name" ] && continue
    convert "$src" -crop "4521x3391+$((n * 79))+0" +repage -filter Triangle -resize '4160x3120!' \
        -strip -interlace none -sampling-factor 2x2 -quality 92 "$out/batch/$name.tmp.jpg"
    mv "$out/batch/$name.tmp.jpg" "$out/batch/$name"
done
echo "$out"
