#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user's desktop needs, then uninstalls.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
made=()
home=$(mktemp -d)
cleanup() { rm -rf "$prefix" "$home"; [ ${#made[@]} -eq 0 ] || rm -f "${made[@]}"; }
trap cleanup EXIT

# What a run of the build leaves in its program folder: settings, their lock, a temporary of them.
for f in Velmora.ini .Velmora.ini.lock .Velmora.ini.123456; do
  if [ ! -e "$build/program/$f" ]; then
    : > "$build/program/$f"
    made+=("$build/program/$f")
  fi
done

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in Velmora velmora-convert ffmpeg.exe addfile.exe velmora-probe profile.txt Readme.txt; do
  [ -f "$prefix/lib/velmora/$f" ] || fail "program folder lacks $f"
done
for f in Velmora ffmpeg.exe addfile.exe velmora-probe; do
  [ -x "$prefix/lib/velmora/$f" ] || fail "$f is not executable"
done
for f in Velmora.ini .Velmora.ini.lock .Velmora.ini.123456; do
  [ ! -e "$prefix/lib/velmora/$f" ] || fail "$f was installed"
done
# Installed for everyone, the program folder is nobody's to change: settings go to each user's home.
[ -z "$(find "$prefix/lib/velmora" -perm /022)" ] || fail "the program folder is writable by others"
[ -L "$prefix/bin/velmora" ] || fail "no launcher link"
[ "$(readlink -f "$prefix/bin/velmora")" = "$(readlink -f "$prefix/lib/velmora/Velmora")" ] || fail "the launcher does not lead to the program"
[ "$(readlink -f "$prefix/bin/velmora-convert")" = "$(readlink -f "$prefix/lib/velmora/velmora-convert")" ] || fail "velmora-convert is not on the path"
# The prober runs from its installed place and answers a file that is no media with an empty answer.
[ "$("$prefix/lib/velmora/velmora-probe" "$prefix/lib/velmora/installed-copy" 2>/dev/null)" = 0 ] || fail "the installed velmora-probe does not answer"
"$prefix/bin/velmora-convert" --list-presets | grep -q '^1  ' || fail "the installed velmora-convert does not find its presets"
desktop="$prefix/share/applications/io.github.velmora.Velmora.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/velmora %F" "$desktop" || fail "desktop entry does not start the launcher with the files"
grep -q '^MimeType=.*video/mp4;.*video/x-msvideo;' "$desktop" || fail "desktop entry lacks the video types"
[ -f "$prefix/share/icons/hicolor/scalable/apps/io.github.velmora.Velmora.svg" ] || fail "no icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry is not valid"
fi

if command -v update-desktop-database >/dev/null; then
  grep -q '^video/mp4=.*io.github.velmora.Velmora.desktop' "$prefix/share/applications/mimeinfo.cache" || fail "file managers are not told Velmora opens videos"
fi

# Run by whoever installed it, root included, the installed copy writes nothing into its own folder: a
# logout (SIGTERM, once its handler is in place) closes it, and its settings are in the user's own folder.
[ -f "$prefix/lib/velmora/installed-copy" ] || fail "the program folder lacks its installed-copy mark"
installed=$(ls -A "$prefix/lib/velmora")
HOME=$home XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" 2>/dev/null &
pid=$!
handled() { local mask; mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && (( 0x${mask:-0} & (1 << 14) )); }
for _ in $(seq 3000); do handled && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
handled || fail "the installed Velmora did not start"
kill -TERM "$pid"
wait "$pid" || fail "the installed Velmora did not end as a logout ends it"
[ -f "$home/.config/Velmora/Velmora.ini" ] || fail "no settings in the user's own folder"
[ "$(ls -A "$prefix/lib/velmora")" = "$installed" ] || fail "the installed copy wrote into its folder: $(ls -A "$prefix/lib/velmora")"

cmake --build "$build" --target uninstall >/dev/null
if [ -f "$prefix/share/applications/mimeinfo.cache" ] && grep -q velmora "$prefix/share/applications/mimeinfo.cache"; then
  fail "the desktop's type cache still names the program"
fi
left=$(find "$prefix" \( -type f -o -type l \) ! -name mimeinfo.cache)
[ -z "$left" ] || fail "uninstall left: $left"
echo "install check passed"
