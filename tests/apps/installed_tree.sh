#!/usr/bin/env bash
# Installs the build tree into a fresh prefix with `cmake --install` and runs the product from there alone: the
# installed files are the product's and no test's or benchmark's, every installed program and library finds its
# libraries in <prefix>/lib and nothing in the build tree, systemd-analyze verifies both units (the single host's
# and the template of one practice) and rates the template as exposed as the single unit, the host loads the module and the MediPort simulator
# from the prefix, reaches the installed Box simulator (`box check`), and renders a response with the style
# sheet of share/medidata-host, or with one beside the program, which comes first (and without either, fails the
# retrieval and takes nothing in).
#
# installed_tree.sh CMAKE BUILD_DIR FIXTURES_DIR
set -euo pipefail
cmake=$1
build=$(cd "$2" && pwd -P)
fixtures=$3

unset LD_LIBRARY_PATH LD_PRELOAD
root=$(mktemp -d "${TMPDIR:-/tmp}/medidata-installed-tree.XXXXXX")
root=$(cd "$root" && pwd -P)
simulator=
cleanup() {
  if [ -n "$simulator" ]; then
    kill "$simulator" 2>/dev/null || true
    wait "$simulator" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
trap 'echo "FAILED at line $LINENO: $BASH_COMMAND" >&2' ERR
case "$root/" in "$build"/*) fail "the temporary root $root lies in the build tree" ;; esac

prefix=$root/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$root/install.log" || {
  cat "$root/install.log" >&2
  fail "cmake --install"
}

# Exactly the product: no test program, test library or benchmark, and the style sheet not beside the program.
expected="bin/medidata-boxsim
bin/medidata-host
etc/default/medidata-host
lib/MediDataProvider.so
lib/libmedidata_host.so
lib/libmedidata_host_runtime.so
lib/medidata-mediport-simulator.so
lib/systemd/system/medidata-host.service
lib/systemd/system/medidata-host@.service
share/doc/medidata-host/README.md
share/doc/medidata-host/docs/host-program.md
share/doc/medidata-host/docs/simulators.md
share/medidata-host/MediPort/InvoiceResponseToHTML.xslt"
installed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files differ from the product's:
$(diff <(echo "$expected") <(echo "$installed") || true)"

# Every installed ELF file looks for libraries in <prefix>/lib through its own location and nowhere else.
for file in bin/medidata-host bin/medidata-boxsim lib/MediDataProvider.so lib/libmedidata_host.so \
  lib/libmedidata_host_runtime.so lib/medidata-mediport-simulator.so; do
  paths=$(readelf -d "$prefix/$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\1 \2/p')
  # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
  [ "$paths" = 'RUNPATH $ORIGIN/../lib' ] || fail "$file: expected RUNPATH \$ORIGIN/../lib, found: ${paths:-none}"
done
# expect_resolved FILE LIBRARY...: ldd finds each LIBRARY of FILE in <prefix>/lib, and nothing in the build tree.
expect_resolved() {
  local file=$1 library libraries resolved
  shift
  libraries=$(ldd "$prefix/$file")
  if grep -q -e "$build" -e 'not found' <<<"$libraries"; then
    fail "$file resolves libraries in the build tree or not at all:
$libraries"
  fi
  for library; do
    resolved=$(sed -n "s|^[[:space:]]*$library => \(.*\) (0x.*|\1|p" <<<"$libraries")
    if [ -z "$resolved" ] || [ "$(realpath "$resolved")" != "$prefix/lib/$library" ]; then
      fail "$file does not find $library in $prefix/lib:
$libraries"
    fi
  done
}
expect_resolved bin/medidata-host libmedidata_host_runtime.so libmedidata_host.so
expect_resolved lib/libmedidata_host_runtime.so libmedidata_host.so
expect_resolved lib/MediDataProvider.so libmedidata_host.so
expect_resolved lib/medidata-mediport-simulator.so libmedidata_host.so
expect_resolved bin/medidata-boxsim

# The units start the installed program; the defaults file and the practices' files lie in the prefix, not in
# /etc.
units=$prefix/lib/systemd/system
grep -q "^ExecStart=$prefix/bin/medidata-host --db /var/lib/medidata-host/medidata-host.db run \$MEDIDATA_HOST_ARGS \$MEDIDATA_WEB_ARGS$" \
  "$units/medidata-host.service" || fail "ExecStart of the installed unit"
grep -q "^EnvironmentFile=-$prefix/etc/default/medidata-host$" "$units/medidata-host.service" ||
  fail "EnvironmentFile of the installed unit"
grep -q "^ExecStart=$prefix/bin/medidata-host run \$MEDIDATA_HOST_ARGS$" "$units/medidata-host@.service" ||
  fail "ExecStart of the installed template"
grep -q "^EnvironmentFile=$prefix/etc/medidata-host/%i.conf$" "$units/medidata-host@.service" ||
  fail "EnvironmentFile of the installed template"

# systemd takes both units without a word (it only warns about an unknown or misspelt setting, so its standard
# error must be empty too), and a practice's service is exposed no more than the single host's.
for unit in "$units/medidata-host.service" "$units/medidata-host@.service" "$units/medidata-host@berg.service"; do
  verify_errors=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify $unit: $verify_errors"
  [ -z "$verify_errors" ] || fail "systemd-analyze verify $unit warns: $verify_errors"
done
exposure() {
  systemd-analyze security --offline=true "$1" | sed -n 's/^.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p'
}
single=$(exposure "$units/medidata-host.service")
practice=$(exposure "$units/medidata-host@berg.service")
if [ -z "$single" ] || [ "$practice" != "$single" ]; then
  fail "exposure of a practice's service ${practice:-unread} differs from the single host's ${single:-unread}"
fi

work=$root/work
mkdir "$work"
cd "$work"
host() {
  "$prefix/bin/medidata-host" --db "$work/practice.db" "$@"
}

# The module and the MediPort simulator's COM server come from the prefix; the dynamic loader opens no file of
# the build tree.
host init >/dev/null || fail "init"
LD_DEBUG=files host --mediport-simulator module info >"$root/info.out" 2>"$root/info.err" || {
  cat "$root/info.err" >&2
  fail "module info"
}
grep -q '^provider: TMediPortProviderComInstance$' "$root/info.out" || fail "module info printed: $(cat "$root/info.out")"
grep -q "file=$prefix/lib/MediDataProvider.so " "$root/info.err" || fail "the module was not loaded from $prefix/lib"
grep -q "file=$prefix/lib/medidata-mediport-simulator.so " "$root/info.err" ||
  fail "the MediPort simulator was not loaded from $prefix/lib"
if grep "file=$build/" "$root/info.err" >&2; then
  fail "files of the build tree were loaded"
fi

# The installed Box simulator with a fresh test PKI, and the host set up for it as the README says.
"$prefix/bin/medidata-boxsim" pki --out "$work/pki" --client-password pfx-secret >/dev/null
"$prefix/bin/medidata-boxsim" serve --pki "$work/pki" --username praxis --password geheim --client-id installed \
  --participants 8 --processing-polls 0 --listen 127.0.0.1:0 --control 127.0.0.1:0 >"$root/boxsim.log" 2>&1 &
simulator=$!
for _ in $(seq 600); do
  [ "$(grep -c '^\(listening\|control\) on ' "$root/boxsim.log" || true)" -ge 2 ] && break
  kill -0 "$simulator" 2>/dev/null || fail "medidata-boxsim ended: $(cat "$root/boxsim.log")"
  sleep 0.05
done
base=$(sed -n 's/^listening on //p' "$root/boxsim.log")
control=$(sed -n 's/^control on //p' "$root/boxsim.log")
if [ -z "$base" ] || [ -z "$control" ]; then
  fail "medidata-boxsim did not announce its ports: $(cat "$root/boxsim.log")"
fi

host init >/dev/null
host settings set Mode MediDataBox
host settings set BaseURL "$base"
host settings set MediDataUsername praxis
echo geheim | host settings set MediDataPassword -
host settings set ClientID installed
host settings set SenderEan 7601000099990
host settings set RetrMessages true
echo pfx-secret | host cert import "$work/pki/client.pfx" --password-stdin >/dev/null
host cert trust "$work/pki/ca.pem" >/dev/null
info=$(host module info)
grep -q '^provider: TMediDataBoxProviderComInstance$' <<<"$info" || fail "module info in the Box mode: $info"
check=$(host box check)
[ "$check" = "ok: $base answered 200" ] || fail "box check: $check"

# A response rendered with the installed style sheet: the tree has none beside the program.
[ ! -e "$prefix/bin/MediPort" ] || fail "a style sheet is installed beside the program"
receiver=7601000000002
sed "s/RECEIVER/$receiver/g" "$fixtures/invoice450.xml" >"$work/4711.xml"
host bills add --number 4711 >/dev/null
host send "$work/4711.xml" --to "$receiver" --bill 4711 >/dev/null
[ "$(host poll)" = "item 1: done" ] || fail "poll"
host retrieve >/dev/null
body=$(host items show 2 --body)
[[ "$body" == "<html"* && "$body" == *Angenommen* ]] || fail "the response was not rendered from share/: $body"

# A style sheet beside the program comes first.
mkdir "$prefix/bin/MediPort"
cat >"$prefix/bin/MediPort/InvoiceResponseToHTML.xslt" <<'EOF'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html"/>
  <xsl:template match="/"><html><body>beside the program</body></html></xsl:template>
</xsl:stylesheet>
EOF
upload=$(curl --silent --fail "${control}uploads" | grep -o '"transmissionReference":"[^"]*"' | head -n 1 |
  sed 's/.*:"\(.*\)"/\1/')
[ -n "$upload" ] || fail "no upload at the Box simulator"
curl --silent --fail --request POST --data "{\"upload\":\"$upload\",\"answer\":\"rejected\"}" \
  "${control}downloads" >/dev/null
host retrieve >/dev/null
body=$(host items show 3 --body)
[[ "$body" == *"beside the program"* ]] || fail "the style sheet beside the program was not used: $body"

# With neither, the installation is broken: the retrieval fails naming both places and takes nothing in, so
# the Box keeps the response until the style sheet is back.
rm -r "$prefix/bin/MediPort"
mv "$prefix/share/medidata-host/MediPort" "$root/MediPort.away"
curl --silent --fail --request POST --data "{\"upload\":\"$upload\",\"answer\":\"accepted\"}" \
  "${control}downloads" >/dev/null
if host retrieve >/dev/null 2>"$root/broken.err"; then
  fail "a retrieval without a style sheet succeeded"
fi
grep -qF "neither at $prefix/bin/MediPort/InvoiceResponseToHTML.xslt nor at $prefix/share/medidata-host/MediPort/InvoiceResponseToHTML.xslt" "$root/broken.err" ||
  fail "a missing style sheet is not reported with both places: $(cat "$root/broken.err")"
if host items show 4 >/dev/null 2>&1; then
  fail "a response was stored without its page"
fi
mv "$root/MediPort.away" "$prefix/share/medidata-host/MediPort"
host retrieve >/dev/null
body=$(host items show 4 --body)
[[ "$body" == "<html"* && "$body" == *Angenommen* ]] || fail "the response the Box kept was not taken in: $body"

echo "installed tree in $prefix: product files only, RUNPATH \$ORIGIN/../lib, module info, box check and responses ok"
