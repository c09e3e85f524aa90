#!/usr/bin/env bash
# Source rules the test command checks. Usage: check_sources.sh TOP includes|format|includes-self-test
#   includes            scripts/check-includes passes on src/
#   format              every C++ file is as the committed .clang-format lays it out
#   includes-self-test  the include check fails on a planted forbidden include of each kind
set -euo pipefail
top=$1
cd "$top"

cpp_files() {
    find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort
}

case $2 in
includes)
    scripts/check-includes src
    ;;
format)
    command -v clang-format >/dev/null || { echo "clang-format is missing: run scripts/setup"; exit 1; }
    # One clang-format for all the files; its warnings name the files that differ.
    mapfile -t files < <(cpp_files)
    bad=$(clang-format --dry-run -Werror "${files[@]}" 2>&1 | grep -o -E '^[^:]+\.(cpp|h):' | sort -u | tr -d ':' || true)
    if [ -n "$bad" ]; then
        printf 'not formatted (clang-format -i FILE): %s\n' $bad
        exit 1
    fi
    ;;
includes-self-test)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cp -r src "$scratch/src"
    # One forbidden edge of each kind, each with the line the check must print.
    plant() { printf '#include "%s"\n' "$2" >>"$scratch/src/$1"; }
    plant core/models/playlist.h kit/row_button.h
    plant ui/kit/row_button.h screens/device/device_page.h
    plant ui/pictures/picture_grid.h app/navigator.h
    plant ui/app/message_bar.h screens/albums/gallery_section.h
    plant ui/screens/logs/device_logs_page.h screens/albums/album_dialogs.h
    printf '#include <QWidget>\n' >>"$scratch/src/core/models/playlist.h"
    set +e
    out=$(scripts/check-includes "$scratch/src")
    status=$?
    set -e
    expected=(
        'core/models/playlist.h:.*includes "kit/row_button.h"'
        'core/models/playlist.h:.*includes <QWidget>'
        'ui/kit/row_button.h:.*kit may not include screens/device'
        'ui/pictures/picture_grid.h:.*pictures may not include app'
        'ui/app/message_bar.h:.*app may not include screens/albums'
        'ui/screens/logs/device_logs_page.h:.*screens/logs may not include screens/albums'
    )
    [ "$status" -eq 1 ] || { echo "check-includes exited $status on planted faults"; exit 1; }
    for line in "${expected[@]}"; do
        grep -q -E "$line" <<<"$out" || { echo "not reported: $line"; echo "$out"; exit 1; }
    done
    [ "$(wc -l <<<"$out")" -eq ${#expected[@]} ] || { echo "reported more than planted:"; echo "$out"; exit 1; }
    ;;
*)
    echo "usage: $0 TOP includes|format|includes-self-test" >&2
    exit 2
    ;;
esac
