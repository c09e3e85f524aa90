#!/bin/sh
# bench_soak with the accessibility bridge on, as a screen reader would have it: a session bus of
# its own with the AT-SPI bus on it, and a virtual display for the window.
# Usage: bench/soak_accessible.sh PATH/TO/bench_soak [CYCLES]
set -eu
bench=$1
shift
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x900x24" sh -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
    launcher=$!
    sleep 1
    QT_QPA_PLATFORM=xcb "$@" --accessibility
    status=$?
    kill $launcher 2>/dev/null || true
    exit $status' soak "$bench" "$@"
