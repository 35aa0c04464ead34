#!/usr/bin/env bash
# The Debian package built from the build: its name, computed and named dependencies, every file a desktop
# and a terminal need in place under /usr, nothing of the build's own runs or paths, stripped programs,
# valid AppStream metadata and completion, and no lintian error.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/velmora_*.deb)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "velmora_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the programs' libraries, and named because they are started or loaded, not linked.
for needed in libqt6widgets6 libqt6core6 libjpeg62-turbo libc6 ffmpeg fonts-ipafont-gothic fonts-dejavu-core \
              qt6-qpa-plugins libqt6svg6 qt6-translations-l10n; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/lib/velmora/Velmora usr/lib/velmora/velmora-convert usr/lib/velmora/ffmpeg.exe usr/lib/velmora/addfile.exe \
         usr/lib/velmora/profile.txt usr/lib/velmora/Readme.txt usr/lib/velmora/Readme.en.txt usr/lib/velmora/velmora_en.qm \
         usr/lib/velmora/velmora.svg \
         usr/share/applications/velmora.desktop usr/share/icons/hicolor/scalable/apps/velmora.svg \
         usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml \
         usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora-convert.1.gz \
         usr/share/bash-completion/completions/velmora-convert \
         usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for link in velmora:Velmora velmora-convert:velmora-convert; do
  [ "$(readlink "$root/usr/bin/${link%%:*}")" = "../lib/velmora/${link#*:}" ] || fail "/usr/bin/${link%%:*} does not lead into /usr/lib/velmora"
done
grep -qx 'Exec=/usr/bin/velmora %F' "$root/usr/share/applications/velmora.desktop" || fail "desktop entry does not start /usr/bin/velmora"
[ -z "$(find "$root" -name 'Velmora.ini*' -o -name '.Velmora.ini*' -o -name stand_in.log -o -name '_thumb.jpg')" ] \
  || fail "the package holds what a run of the build left"
! grep -rlF "$build" "$root" >/dev/null || fail "a packaged file names the build folder: $(grep -rlF "$build" "$root" | head -1)"
for program in Velmora velmora-convert ffmpeg.exe addfile.exe; do
  file -L "$root/usr/lib/velmora/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
"$root/usr/bin/velmora-convert" --list-presets | grep -q '^1  ' || fail "the packaged velmora-convert does not find its presets"
gzip -t "$root/usr/share/man/man1/velmora-convert.1.gz" || fail "manual page is not gzip"
bash -c "source '$root/usr/share/bash-completion/completions/velmora-convert' && complete -p velmora-convert" >/dev/null \
  || fail "the completion registers nothing for velmora-convert"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml" >"$work/appstream.log" \
  || { cat "$work/appstream.log"; fail "AppStream metadata is not valid"; }
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
