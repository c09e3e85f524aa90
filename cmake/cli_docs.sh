#!/usr/bin/env bash
# Writes the command-line tool's manual page and bash completion, both made from the tool itself.
# Usage: cli_docs.sh TOOL VERSION OUTDIR
#   OUTDIR/quillora-cli.1.gz  the manual page: the top-level help, then each command's help
#   OUTDIR/quillora-cli.bash  the completion script ("quillora-cli completion bash")
set -euo pipefail
tool=$1
version=$2
out=$3
mkdir -p "$out"

"$tool" completion bash >"$out/quillora-cli.bash.new"
mv "$out/quillora-cli.bash.new" "$out/quillora-cli.bash"

# Text as roff takes it: backslashes doubled, and no line starting with a control character.
roff() {
    sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g'
}

help=$("$tool" --help)
# The command names: the two-space indented lines under "Commands:", up to the first blank line.
mapfile -t commands < <(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' |
    sed -n -E 's/^  ([a-z-]+( [a-z-]+)?)  +.*/\1/p')
[ ${#commands[@]} -gt 0 ] || { echo "cli_docs: no commands in the tool's help" >&2; exit 1; }

{
    echo ".TH QUILLORA-CLI 1 \"\" \"quillora-cli $version\" \"User Commands\""
    echo ".SH NAME"
    echo "quillora-cli \\- command-line companion for the Quillora Panora e-ink frame"
    echo ".SH SYNOPSIS"
    echo ".B quillora-cli"
    echo ".I COMMAND"
    echo "[\\fIoptions\\fR] [\\fIarguments\\fR]"
    echo ".SH DESCRIPTION"
    echo "Finds frames over Bluetooth, gives them WiFi, and sends pictures, albums, playlists and"
    echo "settings to a frame over its local HTTP interface, through the same core as the"
    echo "Quillora application. The overview below is the tool's own help."
    echo ".PP"
    echo ".nf"
    printf '%s\n' "$help" | roff
    echo ".fi"
    echo ".SH COMMANDS"
    for command in "${commands[@]}"; do
        read -r -a words <<<"$command"
        echo ".SS \"$command\""
        echo ".nf"
        "$tool" "${words[@]}" --help | roff
        echo ".fi"
    done
    echo ".SH EXIT STATUS"
    echo "0 on success; 1 when the frame refused or failed, or when some pictures of a send were"
    echo "skipped; 2 for bad usage or an input file that cannot be read or decoded."
    echo ".SH SEE ALSO"
    echo ".BR quillora (1)"
} >"$out/quillora-cli.1.new"
gzip -9 -n -c "$out/quillora-cli.1.new" >"$out/quillora-cli.1.gz"
rm "$out/quillora-cli.1.new"
