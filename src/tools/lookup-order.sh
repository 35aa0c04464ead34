#!/bin/sh
# Prints, one path a line, the COUNT libraries among LIBRARY and those it loads that most symbol look-ups
# end in when they are loaded: the library itself where it defines the symbol, else the first that does.
#   lookup-order.sh LIBRARY COUNT
set -eu
library=$(readlink -f "$1")
loaded="$library $(ldd "$library" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')"
{
  for each in $loaded; do
    nm -D --defined-only "$each" | awk -v lib="$each" 'NF == 3 { sub(/@.*/, "", $3); print "defines", lib, $3 }'
  done
  for each in $loaded; do
    # A relocation that names a symbol has the name (and @version) in its fifth column, not a value.
    readelf -rW "$each" | awk -v lib="$each" '$1 ~ /^[0-9a-f]+$/ && NF >= 5 && $5 !~ /^[0-9a-f]+$/ {
      sub(/@.*/, "", $5); print "needs", lib, $5 }'
  done
} | awk '
  $1 == "defines" { if (!($3 in first)) first[$3] = $2; own[$2 SUBSEP $3] = 1; next }
  { ends = (($2 SUBSEP $3) in own) ? $2 : first[$3]; if (ends != "") lookups[ends]++ }
  END { for (lib in lookups) print lookups[lib], lib }' | sort -rn | head -n "$2" | awk '{ print $2 }'
