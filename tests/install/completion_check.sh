#!/usr/bin/env bash
# The bash completion of velmora-convert, called as bash calls it: file names with blanks stay one word, and
# after -p/--preset the preset numbers and the names velmora-convert lists in the user's language are offered,
# each as one word of the command line. Then once in a real interactive bash, where the shell itself
# quotes and inserts what the completion offers.
#   completion_check.sh <completion file>     (velmora-convert on PATH)
set -euo pipefail
completion=$1
here=$(cd "$(dirname "$0")" && pwd)
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
touch "$files/clip one.avi" "$files/clip two.avi" "$files/other.avi"
mkdir "$files/my videos"

# The words a typed command line holds before the cursor, as bash splits them for a completion function
# ("=" parts a word from what follows, as COMP_WORDBREAKS says), then the function's answer, one a line.
complete_words() {
  (
    set +eu
    source "$completion"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _velmora_convert velmora-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
  )
}

# Each candidate as the command will receive it, sorted, one a line. "file": a file name, which the shell
# itself quotes as it inserts it; "word": read as the shell reads a word; "'": read inside the single quote
# the user opened.
as_read() {
  local reading=$1 candidate
  while IFS= read -r candidate; do
    case $reading in
      file) set -- "$candidate" ;;
      word) eval "set -- $candidate" ;;
      "'") eval "set -- '$candidate'" ;;
    esac
    [ $# -eq 1 ] || { echo "<$# words from $candidate>"; continue; }
    printf '%s\n' "$1"
  done | LC_ALL=C sort
}

check() {
  local language=$1 reading=$2 expected=$3; shift 3
  local got
  got=$(cd "$files" && LANG=$language complete_words velmora-convert "$@" | as_read "$reading")
  [ "$got" = "$(printf '%b' "$expected" | LC_ALL=C sort)" ] \
    || fail "completing '$*' ($language) offered [$(tr '\n' '|' <<<"$got")], not [$(printf '%b' "$expected" | tr '\n' '|')]"
}

#     language      reading  expected (\n between)                          the words typed, the last one completed
check en_US.UTF-8   file     'clip one.avi'                                 'clip\ o'
check en_US.UTF-8   file     'clip one.avi'                                 '"clip o'
check en_US.UTF-8   file     "clip one.avi\nclip two.avi"                   'clip'
check en_US.UTF-8   file     'my videos'                                    -o 'my\ '
check en_US.UTF-8   word     'iPod touch/iPhone wide (HVGA)'                -p 'iPod\ touch'
check en_US.UTF-8   word     'iPod 5G compatible MPEG-4 (QVGA)'             --preset 'ipod\ 5g\ c'
check en_US.UTF-8   word     "iPhone 4/iPad HD(720p)\niPhone 4/iPad wide (720x480)" --preset = 'iPhone\ 4/iPad\ '
check ja_JP.UTF-8   word     'iPod 5G 互換 MPEG-4(QVGA)'                    -p 'iPod\ 5G\ 互'
check ja_JP.UTF-8   "'"      'iPod/iPhone 軽量(低ﾋﾞｯﾄﾚｰﾄ)'                   -p "'iPod/iPhone 軽"
check en_US.UTF-8   word     '1'                                            -p 1
check en_US.UTF-8   word     '3'                                            --preset = 3
check en_US.UTF-8   word     ''                                             -p 0
# With nothing typed yet: every number and every name.
all=$(cd "$files" && LANG=en_US.UTF-8 complete_words velmora-convert -p '' | as_read word)
for word in 1 2 3 4 5 6 7 8 9 'iPod nano mini (160x120)' 'iPod/iPhone high quality (VGA)'; do
  grep -qxF "$word" <<<"$all" || fail "completing an empty preset does not offer '$word': $(tr '\n' '|' <<<"$all")"
done
[ "$(wc -l <<<"$all")" -eq 18 ] || fail "completing an empty preset offers $(wc -l <<<"$all") words, not 9 numbers and 9 names"

# In a real terminal: what bash makes of the line after Tab, as the arguments the command receives.
terminal() { (cd "$files" && LANG=en_US.UTF-8 python3 "$here/complete_in_terminal.py" "$completion" "$1"); }
got=$(terminal 'clip\ o')
[ "$got" = "clip one.avi" ] || fail "in a terminal, 'clip\\ o<Tab>' becomes [$got]"
got=$(terminal '-p iPod\ t')
[ "$got" = $'-p\niPod touch/iPhone wide (HVGA)' ] || fail "in a terminal, '-p iPod\\ t<Tab>' becomes [$got]"
echo "completion check passed"
