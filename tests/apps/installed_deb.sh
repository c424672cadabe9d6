#!/usr/bin/env bash
# Builds the Debian package of the build tree with CPack (into a temporary folder, not the build tree), checks
# its control data (name, version, dependencies found by dpkg-shlibdeps, maintainer scripts, the conffile)
# and its files, unpacks it with dpkg -x into a temporary root and runs `module info` from there.
# Skipped (exit 77) without dpkg-deb.
#
# installed_deb.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1
build=$(cd "$2" && pwd -P)
version=$3

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "dpkg-deb or dpkg-shlibdeps (dpkg-dev) is missing: skipped"
  exit 77
fi

unset LD_LIBRARY_PATH LD_PRELOAD
root=$(mktemp -d "${TMPDIR:-/tmp}/medidata-installed-deb.XXXXXX")
root=$(cd "$root" && pwd -P)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
trap 'echo "FAILED at line $LINENO: $BASH_COMMAND" >&2' ERR

# Neither stripped nor compressed: the test's build carries debug information and sanitizers, and stripping and
# compressing its 240 MB would double the test's time for nothing it checks.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$root/out" -D CPACK_STRIP_FILES=OFF \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$root/cpack.log" 2>&1 || {
  cat "$root/cpack.log" >&2
  fail "cpack -G DEB"
}
package=$root/out/medidata-host_${version}_amd64.deb
[ -f "$package" ] || fail "no $package: $(ls "$root/out")"

control=$(dpkg-deb --field "$package")
grep -q '^Package: medidata-host$' <<<"$control" || fail "Package: $control"
grep -q "^Version: $version$" <<<"$control" || fail "Version: $control"
depends=$(sed -n 's/^Depends: //p' <<<"$control")
for dependency in adduser libcurl4 libssl3 libsqlite3-0 libpq5 libxml2 libxslt1.1 libboost-json1.81.0 libboost-url1.81.0; do
  grep -q -E "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
mkdir "$root/control"
dpkg-deb --control "$package" "$root/control"
for script in postinst prerm postrm; do
  [ -x "$root/control/$script" ] || fail "the package has no executable $script"
done
[ "$(cat "$root/control/conffiles")" = /etc/default/medidata-host ] || fail "conffiles: $(cat "$root/control/conffiles")"
if grep -q -E 'rm +-[a-zA-Z]*r[a-zA-Z]* .*/var/lib/medidata-host' "$root/control/postrm"; then
  fail "postrm removes the host's state"
fi

files=$(dpkg-deb --contents "$package" | awk '{ print $6 }')
for file in ./usr/bin/medidata-host ./usr/bin/medidata-boxsim ./usr/lib/MediDataProvider.so \
  ./usr/lib/libmedidata_host.so ./usr/lib/libmedidata_host_runtime.so ./usr/lib/medidata-mediport-simulator.so \
  ./usr/share/medidata-host/MediPort/InvoiceResponseToHTML.xslt ./usr/lib/systemd/system/medidata-host.service \
  ./usr/lib/systemd/system/medidata-host@.service \
  ./etc/default/medidata-host ./usr/share/doc/medidata-host/README.md; do
  grep -q -x -F "$file" <<<"$files" || fail "the package lacks $file"
done
if grep -E '_tests$|benchmark|/bin/MediPort' <<<"$files" >&2; then
  fail "the package holds files that are not the product's"
fi

dpkg-deb -x "$package" "$root/system"
unit=$root/system/usr/lib/systemd/system/medidata-host.service
# shellcheck disable=SC2016 # $MEDIDATA_HOST_ARGS and $MEDIDATA_WEB_ARGS are systemd's, not the shell's
grep -q '^ExecStart=/usr/bin/medidata-host --db /var/lib/medidata-host/medidata-host.db run \$MEDIDATA_HOST_ARGS \$MEDIDATA_WEB_ARGS$' "$unit" ||
  fail "ExecStart: $(grep ExecStart "$unit")"
grep -q '^EnvironmentFile=-/etc/default/medidata-host$' "$unit" || fail "EnvironmentFile: $(grep EnvironmentFile "$unit")"
# The web console is off until the practice sets it.
grep -q '^MEDIDATA_WEB_ARGS=""$' "$root/system/etc/default/medidata-host" || fail "the web console is not off by default"
template=$root/system/usr/lib/systemd/system/medidata-host@.service
# shellcheck disable=SC2016 # $MEDIDATA_HOST_ARGS is systemd's, not the shell's
grep -q '^ExecStart=/usr/bin/medidata-host run \$MEDIDATA_HOST_ARGS$' "$template" ||
  fail "ExecStart of the template: $(grep ExecStart "$template")"
grep -q '^EnvironmentFile=/etc/medidata-host/%i.conf$' "$template" ||
  fail "EnvironmentFile of the template: $(grep EnvironmentFile "$template")"

mkdir "$root/work"
cd "$root/work"
"$root/system/usr/bin/medidata-host" --db "$root/work/practice.db" init >/dev/null || fail "init"
LD_DEBUG=files "$root/system/usr/bin/medidata-host" --db "$root/work/practice.db" module info \
  >"$root/info.out" 2>"$root/info.err" || {
  cat "$root/info.err" >&2
  fail "module info"
}
grep -q '^provider: TMediPortProviderComInstance$' "$root/info.out" || fail "module info printed: $(cat "$root/info.out")"
grep -q "file=$root/system/usr/lib/MediDataProvider.so " "$root/info.err" || fail "the module was not loaded from the package"
if grep "file=$build/" "$root/info.err" >&2; then
  fail "files of the build tree were loaded"
fi

echo "$(basename "$package"): control data, files and module info from dpkg -x ok"
