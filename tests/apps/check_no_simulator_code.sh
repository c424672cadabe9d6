#!/usr/bin/env bash
# The host program reaches the simulators only as programs or loaded COM servers: none of their code may be
# linked into it.
set -euo pipefail
program=$1
symbols=$(nm -C "$program")
# A symbol table without main was not read, and finding nothing in it would prove nothing.
if ! grep -q -E ' T main$' <<<"$symbols"; then
  echo "no symbol table read from $program" >&2
  exit 1
fi
if simulator=$(grep -i -E 'mediportsim|boxsim|simcommon' <<<"$symbols"); then
  echo "$program holds simulator code:" >&2
  head -n 20 <<<"$simulator" >&2
  exit 1
fi
echo "no simulator code in $program"
