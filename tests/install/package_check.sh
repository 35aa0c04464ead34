#!/usr/bin/env bash
# The Debian package as scripts/package builds it, from a tree whose files are group-writable (0664, as
# `git archive` and release tarballs hold them) under a umask that keeps what the build writes so too: its
# name, computed and named dependencies, only standard modes, every file a desktop and a terminal need in
# place under /usr, one application id throughout, nothing of the build's own runs or paths, stripped and
# hardened programs, valid AppStream metadata, a working completion, and no lintian warning.
# The package's build folder is kept in <build>/deb, so a second run compiles only what changed.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(umask 002 && bash "$top/scripts/package" "$build/deb") >"$work/package.out" 2>"$work/package.log" \
  || { tail -n 60 "$work/package.log"; fail "scripts/package"; }
deb=$(tail -n 1 "$work/package.out")
[ -n "$(find "$build/deb/source" -type f -perm -g+w -print -quit)" ] \
  || fail "the package was not built from a group-writable tree, so its modes were not put to the test"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "velmora_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

# The modes as the package holds them: what the install rules set, not what the tree or the umask said.
odd=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx)$/ { print $1, $6 }')
[ -z "$odd" ] || fail "files with other modes than 0644, 0755: $odd"

depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the programs' libraries, and named because they are started or loaded, not linked.
for needed in libqt6widgets6 libqt6core6 libjpeg62-turbo libavformat59 libc6 ffmpeg fonts-ipafont-gothic fonts-dejavu-core \
              qt6-qpa-plugins libqt6svg6 qt6-translations-l10n; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Removing or purging the package also removes what an earlier build, run by root, left in its folder.
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postrm" ] && grep -q 'Velmora.ini' "$work/control/postrm" || fail "no postrm that removes old settings from /usr/lib/velmora"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/lib/velmora/Velmora usr/lib/velmora/velmora-convert usr/lib/velmora/ffmpeg.exe usr/lib/velmora/addfile.exe \
         usr/lib/velmora/velmora-probe \
         usr/lib/velmora/profile.txt usr/lib/velmora/Readme.txt usr/lib/velmora/Readme.en.txt usr/lib/velmora/velmora_en.qm \
         usr/lib/velmora/velmora.svg usr/lib/velmora/installed-copy \
         usr/share/applications/io.github.velmora.Velmora.desktop \
         usr/share/icons/hicolor/scalable/apps/io.github.velmora.Velmora.svg \
         usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml \
         usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora-convert.1.gz \
         usr/share/bash-completion/completions/velmora-convert \
         usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for link in velmora:Velmora velmora-convert:velmora-convert; do
  [ "$(readlink "$root/usr/bin/${link%%:*}")" = "../lib/velmora/${link#*:}" ] || fail "/usr/bin/${link%%:*} does not lead into /usr/lib/velmora"
done
grep -qx 'Exec=/usr/bin/velmora %F' "$root/usr/share/applications/io.github.velmora.Velmora.desktop" \
  || fail "desktop entry does not start /usr/bin/velmora"
# Software centres find the desktop entry and the icon by the names the metadata gives.
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named for its id $id"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ "$launchable" = "$id.desktop" ] && [ -f "$root/usr/share/applications/$launchable" ] \
  || fail "the metadata launches '$launchable', not the packaged $id.desktop"
icon=$(sed -n 's|.*<icon type="stock">\(.*\)</icon>.*|\1|p' "$metainfo")
grep -qx "Icon=$icon" "$root/usr/share/applications/$id.desktop" && [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] \
  || fail "the metadata's icon '$icon' is not the desktop entry's, or not packaged"
[ -z "$(find "$root" -name 'Velmora.ini*' -o -name '.Velmora.ini*' -o -name stand_in.log -o -name '_thumb.jpg')" ] \
  || fail "the package holds what a run of the build left"
! grep -rlF "$build" "$root" >/dev/null || fail "a packaged file names the build folder: $(grep -rlF "$build" "$root" | head -1)"
for program in Velmora velmora-convert ffmpeg.exe addfile.exe velmora-probe; do
  file -L "$root/usr/lib/velmora/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
"$root/usr/bin/velmora-convert" --list-presets | grep -q '^1  ' || fail "the packaged velmora-convert does not find its presets"
gzip -t "$root/usr/share/man/man1/velmora-convert.1.gz" || fail "manual page is not gzip"
bash -c "source '$root/usr/share/bash-completion/completions/velmora-convert' && complete -p velmora-convert" >/dev/null \
  || fail "the completion registers nothing for velmora-convert"
PATH="$root/usr/bin:$PATH" bash "$here/completion_check.sh" "$root/usr/share/bash-completion/completions/velmora-convert" \
  || fail "the packaged completion"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml" >"$work/appstream.log" \
  || { cat "$work/appstream.log"; fail "AppStream metadata is not valid"; }
# Every tag down to the pedantic ones fails, unless the package overrides it (desktop/velmora.lintian-overrides,
# each with its reason); hardening and modes may not even be overridden.
lintian --pedantic --display-info --show-overrides "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
! grep -E '^[EWIPX]: ' "$work/lintian.log" || fail "lintian reports tags"
! grep -E '^[A-Z]: .*(hardening-|-perm)' "$work/lintian.log" || fail "lintian finds programs built without hardening, or odd modes"
