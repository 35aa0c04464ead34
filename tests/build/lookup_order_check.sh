#!/usr/bin/env bash
# src/tools/lookup-order.sh names libraries to be linked first. A library moved ahead of the others must not
# take a symbol over from the one that defined it first before: only where both definitions are weak (the
# same template or inline code in each) may the later one win. Three small libraries show it: `user` calls
# foo and fifty functions of `busy`, and `early`, which loads first, defines foo too.
#   lookup_order_check.sh SCRIPT C++COMPILER
set -euo pipefail
script=$1 compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

library() { # name, source
  "$compiler" -x c++ -shared -fPIC -o "$work/lib$1.so" -Wl,-soname,"lib$1.so" - <<<"$2"
}
busy_functions() { for i in $(seq 50); do echo "extern \"C\" int busy$i() { return $i; }"; done; }
user_source() {
  echo 'extern "C" int foo();'
  for i in $(seq 50); do echo "extern \"C\" int busy$i();"; done
  echo 'extern "C" int use() { return foo()'
  for i in $(seq 50); do echo " + busy$i()"; done
  echo '; }'
}

attribute() { [ "$1" = weak ] && echo '__attribute__((weak))' || true; }

# how early defines foo, how busy does, and whether busy may go first
while read -r early busy moves; do
  library early "extern \"C\" $(attribute "$early") int foo() { return 1; }"
  library busy "extern \"C\" $(attribute "$busy") int foo() { return 2; }
$(busy_functions)"
  "$compiler" -x c++ -shared -fPIC -o "$work/libuser.so" -Wl,-soname,libuser.so -Wl,-rpath,"$work" - \
    -L"$work" -learly -lbusy <<<"$(user_source)"
  order=$(sh "$script" "$work/libuser.so" 5)
  first=$(head -n 1 <<<"$order")
  case_name="foo $early in early, $busy in busy"
  if [ "$moves" = yes ]; then
    [ "$first" = "$work/libbusy.so" ] || fail "$case_name: busy (most look-ups) not first: $order"
  else
    grep -qx "$work/libbusy.so" <<<"$order" && fail "$case_name: busy moved ahead and would take foo over: $order"
    grep -qx "$work/libearly.so" <<<"$order" || fail "$case_name: early left out: $order"
  fi
done <<'CASES'
weak weak yes
strong strong no
weak strong no
strong weak no
CASES
echo "lookup order: 4 cases hold"
