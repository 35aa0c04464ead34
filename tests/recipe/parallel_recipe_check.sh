#!/usr/bin/env bash
# Runs the README's two GNU parallel recipes, as written there, on a small tree whose names are the hard
# ones: blanks, a line break, one base name three times (one of them an .mp4, named as its own result), a
# subtitle file and a cover picture beside the videos, and one broken video that is mended before the
# second run. The shared-storage recipe runs on this machine (parallel's ":"); the other one on two
# stand-in machines: an ssh that runs the command in a home folder of each machine's own, as sshd does
# (the arguments joined and given to a shell), so rsync really sends the inputs there and brings back
# the results. Both run twice: the second run converts only the job that failed.
#   parallel_recipe_check.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v parallel >/dev/null || fail "GNU parallel is not installed (scripts/setup installs it)"
command -v rsync >/dev/null || fail "rsync is not installed (scripts/setup installs it)"

export HOME=$work/home XDG_STATE_HOME=$work/state PATH=$build/program:$PATH LC_ALL=C.UTF-8
mkdir -p "$HOME"
# GNU parallel asks once to be cited; this marks it as done.
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"

# The README's block after the comment that names the recipe.
recipe() {
  awk -v name="$1" '
    index($0, "<!-- recipe: " name " ") == 1 { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$readme"
}

clip() { # clip PATH [broken]
  mkdir -p "$(dirname "$1")"
  ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440 -t 1 -shortest "$1" -y
}
make_tree() {
  local videos=$1/videos
  clip "$videos/a/clip one.avi"
  clip "$videos/b/new"$'\n'"line.mov"
  clip "$videos/b/x.avi"
  clip "$videos/c/x.avi"
  clip "$videos/c/x.mp4"
  printf '1\n00:00:00,000 --> 00:00:01,000\nhello\n' > "$videos/a/movie.srt"
  ffmpeg -v error -f lavfi -i testsrc=size=160x120 -frames:v 1 "$videos/cover.jpg" -y
  mkdir -p "$videos/d" && head -c 4096 /dev/urandom > "$videos/d/broken.avi"
}
mend() { rm -f "$1/videos/d/broken.avi"; clip "$1/videos/d/broken.avi"; }

is_result() { # a whole result that says which input it came from
  ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$1" | grep -q '^velmora-source '
}
joblog_jobs() { tail -n +2 "$1" | wc -l; }
count() { find "$@" -print0 | tr -dc '\0' | wc -c; } # names may hold line breaks

# --- Shared storage: every machine sees /srv at the same path (here: this machine, twice).
srv=$work/shared/srv
make_tree "$srv"
echo : > "$work/hosts-local"

shared=$(recipe "shared storage" | sed -e "s|/srv/|$srv/|g" -e "s|hosts.txt|$work/hosts-local|")
[ -n "$shared" ] || fail "no shared-storage recipe in the README"
status=0; bash -c "$shared" >"$work/shared-1.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/shared-1.log"; fail "the first shared run: status $status, not one failed job"; }
[ "$(joblog_jobs "$HOME/velmora.joblog")" -eq 6 ] || fail "the shared run ran other than the six videos: $(cat "$HOME/velmora.joblog")"
mend "$srv"
bash -c "$shared" >"$work/shared-2.log" 2>&1 || { cat "$work/shared-2.log"; fail "the second shared run failed"; }
[ "$(joblog_jobs "$HOME/velmora.joblog")" -eq 7 ] || fail "the second run did more than the failed job: $(cat "$HOME/velmora.joblog")"
ipod=$srv/ipod
for name in "clip one.mp4" "new"$'\n'"line.mp4" "x.mp4" "x (2).mp4" "x (3).mp4" "broken.mp4"; do
  [ -f "$ipod/$name" ] || fail "no result $name; there are: $(ls -A "$ipod")"
  is_result "$ipod/$name" || fail "$name is no result"
done
[ "$(count "$ipod" -type f -name '*.mp4')" -eq 6 ] || fail "more results than videos: $(ls -A "$ipod")"
[ -z "$(find "$ipod" -name '.*.velmora-*' -o -name 'cover*' -o -name 'movie*')" ] || fail "left in the destination: $(ls -A "$ipod")"
! is_result "$srv/videos/c/x.mp4" || fail "the input x.mp4 was replaced"

# --- No shared storage: two machines, each with its own home folder, reached through the stand-in ssh.
cat > "$work/ssh" <<'EOF'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case $1 in
    -[bcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
machine=$1; shift
[ "${1:-}" != -- ] || shift # as ssh reads it: the options end there
home=$MACHINES/$machine
mkdir -p "$home"
# sshd gives the session the account's shell in SHELL; parallel's remote worker runs the job with it
# and, without it, runs nothing and reports success.
cd "$home" && HOME=$home SHELL=/bin/bash exec bash -c "$*"
EOF
chmod +x "$work/ssh"
export MACHINES=$work/machines PARALLEL_SSH=$work/ssh
printf 'one\ntwo\n' > "$work/hosts-remote"
local_srv=$work/local/srv
make_tree "$local_srv"
remote=$(recipe "no shared storage" | sed -e "s|^cd /srv$|cd $local_srv|" -e "s|hosts.txt|$work/hosts-remote|")
[ -n "$remote" ] || fail "no recipe without shared storage in the README"
status=0; bash -c "$remote" >"$work/remote-1.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/remote-1.log"; fail "the first remote run: status $status, not one failed job"; }
mend "$local_srv"
bash -c "$remote" >"$work/remote-2.log" 2>&1 || { cat "$work/remote-2.log"; fail "the second remote run failed"; }
joblog=$HOME/velmora-remote.joblog
[ "$(joblog_jobs "$joblog")" -eq 7 ] || fail "the remote runs ran other than six jobs and one again: $(cat "$joblog")"
[ "$(awk -F '\t' 'NR > 1 { print $2 }' "$joblog" | sort -u | tr '\n' ' ')" = "one two " ] || fail "the jobs did not go to both machines"
# Every job's result came back into its own folder, and it is the result, not the input.
results=$(count "$local_srv/ipod" -type f)
[ "$results" -eq 6 ] || fail "$results results came back, not 6: $(find "$local_srv/ipod" -type f)"
while IFS= read -r -d '' result; do
  is_result "$result" || fail "what came back is no result: $result"
done < <(find "$local_srv/ipod" -type f -print0)
[ -n "$(find "$local_srv/ipod" -type f -name "new"$'\n'"line.mp4")" ] || fail "the name with a line break did not come back whole"
[ "$(count "$local_srv/ipod" -type f -name 'x.mp4')" -eq 3 ] || fail "not every x came back"
! is_result "$local_srv/videos/c/x.mp4" || fail "the input x.mp4 was replaced"
# --cleanup leaves the machines with no input and no result.
left=$(find "$MACHINES" -type f)
[ -z "$left" ] || fail "left on the machines: $left"
echo "parallel recipe check passed"
