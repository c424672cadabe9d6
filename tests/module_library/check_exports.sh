#!/usr/bin/env bash
# The module library must export its entry point and no other symbol of its own.
set -euo pipefail
library=$1
exported=$(nm -D --defined-only "$library" | awk '{ print $3 }' | grep -v '^$' | sort)
if [ "$exported" != "InitProc" ]; then
  echo "expected only InitProc to be exported by $library, found:" >&2
  echo "$exported" >&2
  exit 1
fi
echo "only InitProc is exported"
