#!/usr/bin/env bash
# A library that is loaded by its entry point must export that entry and no other symbol of its own.
set -euo pipefail
library=$1
entry=$2
exported=$(nm -D --defined-only "$library" | awk '{ print $3 }' | grep -v '^$' | sort)
if [ "$exported" != "$entry" ]; then
  echo "expected only $entry to be exported by $library, found:" >&2
  echo "$exported" >&2
  exit 1
fi
echo "only $entry is exported"
