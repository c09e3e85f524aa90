#!/usr/bin/env bash
# The test of check_arg_chains.sh: it must find chains planted in a folder of their own (on one
# line, over several lines, with nested calls and parentheses inside strings) and pass what is
# not a chain. Usage: tests/check_arg_chains_test.sh PATH_OF_check_arg_chains.sh
set -euo pipefail
check=${1:?usage: $0 PATH_OF_check_arg_chains.sh}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Expect: FILE-CONTENT, exit status wanted, text the report must hold (or "").
expect() {
    local name=$1 content=$2 wanted=$3 mentions=$4
    mkdir -p "$dir/$name"
    printf '%s\n' "$content" >"$dir/$name/planted.cpp"
    local status=0 output
    output=$("$check" "$dir/$name" 2>&1) || status=$?
    [ "$status" -eq "$wanted" ] || fail "$name: exit status $status, wanted $wanted: $output"
    if [ -n "$mentions" ] && ! grep -qF -- "$mentions" <<<"$output"; then
        fail "$name: the report does not name $mentions: $output"
    fi
}

expect one-line 'QString t = u"%1 (%2)"_s.arg(ssid).arg(rssi);' 1 "planted.cpp:1:"
expect several-lines '#include <QString>
QString t()
{
    return QCoreApplication::translate("F", "%1 is larger than %2 MiB")
        .arg(fileName)
        .arg(maxBytes / (1024 * 1024));
}' 1 "planted.cpp:5:"
expect nested-calls 'auto t = u"%1 %2"_s.arg(name(a, f(b)), QString(u")"_s)) .arg(2);' 1 "planted.cpp:1:"
expect header-too 'inline QString t() { return u"%1%2"_s.arg(x)
    .arg(y); }' 1 "planted.cpp:1:"
expect no-chain 'QString a = u"%1 (%2)"_s.arg(ssid, QString::number(rssi));
QString b = u"%1"_s.arg(name) + u" %1"_s.arg(other);
QString c = u"(%1)"_s.arg(f(u")"_s)); QString d = c.arg(e);' 0 ""

# A header is read as well as a source file.
mkdir -p "$dir/header"
printf '%s\n' 'QString t() { return u"%1%2"_s.arg(a).arg(b); }' >"$dir/header/planted.h"
"$check" "$dir/header" >/dev/null 2>&1 && fail "header: a chain in a .h file was not found"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "check_arg_chains.sh finds every planted chain and passes the rest"
