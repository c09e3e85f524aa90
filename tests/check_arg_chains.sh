#!/usr/bin/env bash
# Finds chained QString::arg calls, `.arg(a).arg(b)`, in the C++ files under the given folders.
# Each call of a chain scans the text the previous one produced: a user's or a frame's text that
# holds "%2" (an SSID "Net%2", a file "fw%2.bin") is substituted into. One call with several
# arguments, `arg(a, b)`, or plain concatenation substitutes each place once.
# Usage: tests/check_arg_chains.sh FOLDER…   Exit status 0 when none is found, 1 otherwise.
set -euo pipefail

if [ "$#" -eq 0 ]; then
    echo "usage: $0 FOLDER…" >&2
    exit 2
fi

# One perl reads every file whole (-0777: one record per file) and matches a call's parentheses
# whole (nested calls, string and character literals included), so a chain split over lines is
# found as well as one on a single line.
status=0
find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 -r perl -0777 -ne '
        while (/\.arg\s*(\((?:[^()"\x27]++|"(?:[^"\\\n]|\\.)*+"|\x27(?:[^\x27\\\n]|\\.)*+\x27|(?1))*+\))\s*\.arg\s*\(/g) {
            my $line = 1 + (substr($_, 0, $-[0]) =~ tr/\n//);
            (my $text = $&) =~ s/\s+/ /g;
            print "$ARGV:$line: chained arg(): $text\n";
            $found = 1;
        }
        END { exit($found ? 1 : 0) }
    ' || status=1

if [ "$status" -ne 0 ]; then
    echo "Use one arg() with several arguments, arg(a, b), or concatenation instead." >&2
fi
exit "$status"
