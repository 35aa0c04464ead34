#!/usr/bin/env bash
# The tree's layers, read from the includes: nothing under src/core draws or reaches up into the window
# side or the programs, and velmora-convert includes nothing of the windows.
# Usage: includes_check.sh <source dir> <Qt's include root (the folder holding QtCore, QtGui, QtWidgets)>
set -uo pipefail
src=$1/src
qt=$2
failed=0

# Prints "file: include" for each quoted include under $1 whose path starts with one of the other args.
quoted_includes_into() {
    local folder=$1; shift
    local pattern
    pattern=$(printf '|%s/' "$@"); pattern=${pattern:1}
    grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($pattern)" "$folder"
}

# Prints "file: include" for each <Q...> include under $1 that Qt Gui or Qt Widgets provides.
qt_window_includes() {
    grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' "$1" |
    while IFS= read -r line; do
        header=${line#*<}; header=${header%>}
        case $header in
            QtGui/*|QtWidgets/*|QtOpenGL/*) echo "$line" ;;
            Q*) { [ -e "$qt/QtGui/$header" ] || [ -e "$qt/QtWidgets/$header" ]; } &&
                    ! [ -e "$qt/QtCore/$header" ] && echo "$line" ;;
        esac
    done
}

report() {
    local what=$1 hits=$2
    [ -z "$hits" ] && return
    printf '%s\n%s\n' "$what" "$hits"
    failed=1
}

report "src/core includes the window side or a program:" "$(quoted_includes_into "$src/core" gui app cli tools)"
report "src/core includes Qt Gui or Qt Widgets:" "$(qt_window_includes "$src/core")"
report "src/cli includes the window side:" "$(quoted_includes_into "$src/cli" gui app)"
report "src/cli includes Qt Gui or Qt Widgets:" "$(qt_window_includes "$src/cli")"
report "src/tools includes the window side:" "$(quoted_includes_into "$src/tools" gui app cli)"

# The check must see the tree it guards: a wrong root would pass anything.
[ -e "$src/core/platform/Text.h" ] && [ -e "$qt/QtGui/QPainter" ] || { echo "cannot see the tree or Qt's headers"; exit 2; }
[ $failed -eq 0 ] && echo "layers hold"
exit $failed
