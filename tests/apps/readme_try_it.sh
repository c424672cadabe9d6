#!/bin/bash
# The README's "Try it without a MediData account" as a newcomer types it: its commands are read from the README
# itself and run one by one (only the build folder, the PKI folder, the repository's folder and the two ports are
# put in for this machine), so that a step the README leaves out fails here, not for the reader. Passes when
# every command succeeds, the Box holds the one upload and the insurer's response is taken in.
# Arguments: the repository's folder, the folder of the built programs.
set -euo pipefail
repo=$1
bin=$2
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The section's code blocks, one command a line (a line ending in a backslash goes on).
commands() {
  awk '/^## Try it without a MediData account/ { on = 1; next } on && /^## / { exit }
       on && /^    / { line = line substr($0, 5); if (line ~ /\\$/) { sub(/\\$/, "", line); next } print line; line = "" }' \
    "$repo/README.md"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
box_port=$(free_port)
control_port=$(free_port)
for_this_machine() {
  sed -e "s|\"\$repo/build/release/bin|\"$bin|g" -e "s|build/release/bin|$bin|g" \
    -e "s|/tmp/boxsim-pki|$work/pki|g" -e "s|^repo=.*|repo=$repo|" \
    -e "s|127.0.0.1:8443|127.0.0.1:$box_port|g" -e "s|127.0.0.1:8444|127.0.0.1:$control_port|g"
}

mapfile -t steps < <(commands | for_this_machine)
[ "${#steps[@]}" -gt 10 ] || { echo "the README's section holds ${#steps[@]} commands" >&2; exit 1; }

cd "$work"
mkdir practice
for step in "${steps[@]}"; do
  case "$step" in
    *"medidata-boxsim serve"*)
      bash -c "$step" >"$work/server.log" 2>&1 &
      server=$!
      for _ in $(seq 100); do
        grep -q '^listening on ' "$work/server.log" && break
        kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.1
      done
      ;;
    *"medidata-boxsim"*)
      bash -c "$step"
      ;;
    *)
      # The second terminal: one shell for all its commands, as a person types them.
      printf '%s\n' "$step" >>"$work/second-terminal.sh"
      ;;
  esac
done

(cd practice && bash -euo pipefail -x "$work/second-terminal.sh")

export PATH="$bin:$PATH"
cd practice
for _ in $(seq 30); do
  items=$(medidata-host items list)
  [ "$(printf '%s\n' "$items" | grep -c .)" -ge 2 ] && break
  sleep 1
  medidata-host poll >/dev/null
  medidata-host retrieve >/dev/null
done
printf '%s\n' "$items"
uploads=$(curl --silent --fail "http://127.0.0.1:$control_port/uploads")
count=$(python3 -c 'import json, sys; print(len(json.loads(sys.argv[1])))' "$uploads")
[ "$count" = 1 ] || { echo "the Box holds $count uploads, not 1" >&2; exit 1; }
[ "$(printf '%s\n' "$items" | grep -c .)" -ge 2 ] || { echo "no response was taken in" >&2; exit 1; }
echo "the README's commands ran as written"
