#!/usr/bin/env bash
# libpq and libcurl bring some twenty libraries each (GnuTLS, Kerberos, LDAP, ...) whose loading every start of
# the program paid: the program loads them when first used, so neither may be among the libraries that load
# with it, directly or through the host's own libraries.
set -euo pipefail
program=$1
libraries=$(ldd "$program")
# A list without the C library was not read, and finding nothing in it would prove nothing.
if ! grep -q 'libc\.so' <<<"$libraries"; then
  echo "no library list read for $program: $libraries" >&2
  exit 1
fi
if loaded=$(grep -E 'libpq\.so|libcurl\.so' <<<"$libraries"); then
  echo "$program loads at its start what it should load when first used:" >&2
  echo "$loaded" >&2
  exit 1
fi
echo "neither libpq nor libcurl loads with $program"
