#!/usr/bin/env bash
# Installs the build into a temporary folder and checks what a desktop and a shell find there:
# both programs (answering without a display), the desktop entry, the icons, the AppStream
# metadata, the manual page and the bash completion.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null

fail() { echo "install_check: $*" >&2; exit 1; }
id=example.quillora.Quillora
for file in bin/quillora bin/quillora-cli share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/256x256/apps/$id.png share/icons/hicolor/16x16/apps/$id.png \
    share/man/man1/quillora-cli.1.gz share/bash-completion/completions/quillora-cli; do
    [ -f "$root/usr/$file" ] || fail "not installed: $file"
done

# The menu entry starts the installed program, under the icon the theme holds.
# "Open With" hands it pictures: the entry passes files and names the picture types it takes.
grep -qx "Exec=quillora %F" "$root/usr/share/applications/$id.desktop" || fail "Exec"
types=$(sed -n 's/^MimeType=//p' "$root/usr/share/applications/$id.desktop")
for type in image/jpeg image/png image/webp image/gif; do
    [[ ";$types" == *";$type;"* ]] || fail "MimeType lacks $type"
done
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "Icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/$id.desktop"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
        appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
fi

# Both programs answer from the installed paths, without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/quillora" --version)
[[ $version == "Quillora "* ]] || fail "quillora --version said: $version"
# (Whole outputs are read before they are searched: with pipefail, a reader that stops early
# would fail the writer.)
help=$("$root/usr/bin/quillora-cli" --help)
[[ $help == "Usage: quillora-cli COMMAND"* ]] || fail "quillora-cli --help"

# The manual page has every command; the completion completes.
manual=$(zcat "$root/usr/share/man/man1/quillora-cli.1.gz")
grep -q '^\.SS "playlist add"' <<<"$manual" || fail "manual page"
reply=$(bash --norc -c "source '$root/usr/share/bash-completion/completions/quillora-cli';
    COMP_WORDS=(quillora-cli playl); COMP_CWORD=1; _quillora_cli; echo \"\${COMPREPLY[*]}\"")
[ "$reply" = playlist ] || fail "completion gave: $reply"
echo "install_check: all in place"
