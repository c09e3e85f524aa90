#!/usr/bin/env bash
# Runs one test program built with the sanitizers. Under heavy load LeakSanitizer's own tracer
# now and then crashes while it stops the threads at the process's exit ("LeakSanitizer has
# encountered a fatal error"); such a run says nothing about the test, so when that is the only
# thing wrong (no failed check, no sanitizer finding) the program runs once more. Every other
# failure stands.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -ne 0 ] &&
    grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
    ! grep -qE "^FAIL!|ERROR: (Address|Leak)Sanitizer: detected|runtime error:" "$log"; then
    echo "-- the leak checker itself failed at exit; running the program once more"
    "$@"
    status=$?
fi
exit "$status"
