# Sourced by bench/run-render and bench/run-retrieve: timing helpers, the generated responses and the
# rendering comparison. The sourcing script sets $bin (the release programs), $work (its scratch folder, removed
# by it) and $sheet (the style sheet).

now_ns() { date +%s%N; }
ms_per() { awk -v ns="$1" -v n="$2" 'BEGIN { printf "%.3f", ns / 1e6 / n }'; }
per_second() { awk -v ms="$1" 'BEGIN { printf "%.0f", 1000 / ms }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Runs the command with its output thrown away; sets wall_ns, and cpu_s to its user plus system seconds.
timed() {
  local start
  start=$(now_ns)
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null
  wall_ns=$(($(now_ns) - start))
  cpu_s=$(awk '{ print $1 + $2 }' "$work/time")
}

# Writes COUNT distinct generated responses, and the control-port bodies that file them with the Box
# simulator, to $work/responses; sets the array responses to the response files.
generate_responses() {
  mkdir "$work/responses"
  "$bin/make_responses" tests/boxsim/fixtures/invoice450.xml tests/boxsim/fixtures/invoice500.xml \
    "$work/responses" "$1"
  responses=("$work"/responses/response-*.xml)
}

# Renders the generated responses through the host's XSLT call in one process, then with xsltproc in one
# process, and prints both and their ratio; leaves xsltproc's wall time per document in xsltproc_ms.
compare_rendering() {
  local count=${#responses[@]} host_render render_ms render_cpu_ms xsltproc_cpu_ms
  echo "== rendering $count responses in one process"
  host_render=$("$bin/render_benchmark" "$sheet" "${responses[@]}")
  render_ms=$(sed -E 's/.*: ([0-9.]+) ms wall.*/\1/' <<<"$host_render")
  render_cpu_ms=$(sed -E 's/.* ([0-9.]+) ms CPU.*/\1/' <<<"$host_render")
  timed xsltproc --nonet --novalid "$sheet" "${responses[@]}"
  xsltproc_ms=$(ms_per "$wall_ns" "$count")
  xsltproc_cpu_ms=$(ms_per "$(awk -v s="$cpu_s" 'BEGIN { print s * 1e9 }')" "$count")
  echo "host XSLT call: $host_render; $(per_second "$render_ms") documents/s"
  echo "xsltproc:       $xsltproc_ms ms wall, $xsltproc_cpu_ms ms CPU per document; $(per_second "$xsltproc_ms") documents/s"
  echo "render ratio host/xsltproc: $(ratio "$render_ms" "$xsltproc_ms") wall, $(ratio "$render_cpu_ms" "$xsltproc_cpu_ms") CPU; goal: at most 1"
}
