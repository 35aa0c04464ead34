#!/bin/sh
# Prints, one path a line, at most COUNT libraries among LIBRARY and those it loads: those most symbol
# look-ups end in (the library itself where it defines the symbol, else the first that does), most first.
# Naming them first to the linker must not change which definition any look-up finds, so a library that
# would then win a symbol that another defines too, other than as a weak definition (C++ templates and
# inline functions, the same code in each), is left where it loads.
#   lookup-order.sh LIBRARY COUNT
set -eu
library=$(readlink -f "$1")
loaded="$library $(ldd "$library" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')"
{
  for each in $loaded; do
    echo "loads $each"
  done
  for each in $loaded; do
    nm -D --defined-only "$each" | awk -v lib="$each" 'NF == 3 { sub(/@.*/, "", $3); print "defines", lib, $3, $2 }'
  done
  for each in $loaded; do
    # A relocation that names a symbol has the name (and @version) in a fifth column; others have four.
    readelf -rW "$each" | awk -v lib="$each" '$1 ~ /^[0-9a-f]+$/ && $3 ~ /^R_/ && NF >= 5 {
      sub(/@.*/, "", $5); print "needs", lib, $5 }'
  done
} | awk -v count="$2" '
  $1 == "loads" { position[$2] = ++libraries; byPosition[libraries] = $2; next }
  $1 == "defines" {
    if (!(($2 SUBSEP $3) in kind)) { definers[$3] = definers[$3] " " $2; kind[$2 SUBSEP $3] = $4 }
    next
  }
  { needed[$3] = 1; ends = (($2 SUBSEP $3) in kind) ? $2 : firstIn(definers[$3], position); if (ends != "") lookups[ends]++ }
  function firstIn(list, at,    n, names, i, best) {
    n = split(list, names, " "); best = ""
    for (i = 1; i <= n; i++) if (best == "" || at[names[i]] < at[best]) best = names[i]
    return best
  }
  function weak(lib, symbol) { return kind[lib SUBSEP symbol] ~ /^[uvwVW]$/ }
  END {
    # The COUNT with most look-ups, most first.
    for (lib in lookups) ranked[++n] = lib
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (lookups[ranked[j]] > lookups[ranked[i]]) { t = ranked[i]; ranked[i] = ranked[j]; ranked[j] = t }
    for (i = 1; i <= n && i <= count; i++) moved[ranked[i]] = 1
    do {
      # Positions with the moved libraries first, in rank order, then the rest as they load.
      split("", now); p = 0
      for (i = 1; i <= n; i++) if (ranked[i] in moved) now[ranked[i]] = ++p
      for (i = 1; i <= libraries; i++) if (!(byPosition[i] in moved)) now[byPosition[i]] = ++p
      changed = ""
      for (symbol in needed) {
        if (split(definers[symbol], names, " ") < 2) continue
        before = firstIn(definers[symbol], position); after = firstIn(definers[symbol], now)
        if (after != before && !(weak(after, symbol) && weak(before, symbol))) { changed = after; break }
      }
      if (changed != "") delete moved[changed]
    } while (changed != "")
    for (i = 1; i <= n; i++) if (ranked[i] in moved) print ranked[i]
  }'
