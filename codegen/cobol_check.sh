#!/usr/bin/env bash
# Compiles every copy member that the program test left in DIR with
# GnuCOBOL, inside a small program that displays the length of each record
# the member's ".len" file names, and compares them with the lengths the
# engine laid out. Lines of a ".len" file: record name, expected length.
set -uo pipefail
dir=${1:?usage: cobol_check.sh DIR}
command -v cobc >/dev/null || { echo "cobc is not installed (scripts/setup installs gnucobol3)"; exit 1; }
shopt -s nullglob
lens=("$dir"/*.len)
[ ${#lens[@]} -gt 0 ] || { echo "no members in $dir"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for len in "${lens[@]}"; do
  member=${len%.len}.cpy
  name=$(basename "${len%.len}")
  [ -f "$member" ] || { echo "$name: no copy member"; status=1; continue; }
  prog="$work/$name.cob"
  {
    echo "       IDENTIFICATION DIVISION."
    echo "       PROGRAM-ID. LENCHECK."
    echo "       DATA DIVISION."
    echo "       WORKING-STORAGE SECTION."
    echo "       COPY \"$member\"."
    echo "       PROCEDURE DIVISION."
    while read -r record expected; do
      [ -n "$record" ] && echo "           DISPLAY \"$record \" FUNCTION LENGTH($record)."
    done < "$len"
    echo "           STOP RUN."
  } > "$prog"
  if ! cobc -x -o "$work/$name" "$prog" 2> "$work/$name.err"; then
    echo "$name: the member does not compile:"; cat "$work/$name.err"; cat "$member"; status=1; continue
  fi
  got=$("$work/$name")
  while read -r record expected; do
    [ -n "$record" ] || continue
    actual=$(printf '%s\n' "$got" | awk -v r="$record" '$1 == r { print $2 + 0 }')
    if [ "$actual" != "$expected" ]; then
      echo "$name: $record is $actual bytes, the engine laid out $expected"; status=1
    else
      echo "$name: $record $actual bytes"
    fi
  done < "$len"
done
exit $status
