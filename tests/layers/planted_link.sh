#!/usr/bin/env bash
# The layer check holds the build's links against layers.txt: it passes the links CMake wrote for this build,
# and fails once a forbidden link is planted among them (the module's core linking the host's runtime, which
# only the host program may link), naming the link.
set -euo pipefail
source_dir=$1
links=$2
planted=$(mktemp)
trap 'rm -f "$planted"' EXIT

"$source_dir/scripts/check-layers" unused "$links"

sed -E 's/^(medidata_module_core:.*)$/\1 medidata_host_runtime/' "$links" >"$planted"
if output=$("$source_dir/scripts/check-layers" unused "$planted" 2>&1); then
  echo "the planted link passed the layer check" >&2
  exit 1
fi
grep -q "medidata_module_core links medidata_host_runtime" <<<"$output" || {
  echo "the layer check failed without naming the planted link: $output" >&2
  exit 1
}
echo "the planted link was refused: $output"
