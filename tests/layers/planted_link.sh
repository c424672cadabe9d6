#!/usr/bin/env bash
# The layer check holds the build's links against layers.txt: it passes the links CMake wrote for this build,
# and fails once a forbidden link is planted among them, naming the link: the module's core linking the host's
# runtime (which only the host program may link), and the web console and the service linking each other
# (they meet in the host database only).
set -euo pipefail
source_dir=$1
links=$2
planted=$(mktemp)
trap 'rm -f "$planted"' EXIT

"$source_dir/scripts/check-layers" unused "$links"

plant() {
  local target=$1 link=$2
  sed -E "s/^(${target}:.*)$/\\1 ${link}/" "$links" >"$planted"
  grep -q "^${target}:.* ${link}\$" "$planted" || { echo "no line of ${target} to plant a link in" >&2; exit 1; }
  if output=$("$source_dir/scripts/check-layers" unused "$planted" 2>&1); then
    echo "the planted link ${target} -> ${link} passed the layer check" >&2
    exit 1
  fi
  grep -q "${target} links ${link}" <<<"$output" || {
    echo "the layer check failed without naming the planted link ${target} -> ${link}: $output" >&2
    exit 1
  }
  echo "the planted link was refused: $output"
}

plant medidata_module_core medidata_host_runtime
plant medidata_host_console medidata_host_service
plant medidata_host_service medidata_host_console
