#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tokora, starts the stand-in provider on loopback (its
# own CA, its users' keys, a phone that approves by itself) and runs the desktop application's
# desktop authorisation, certificate list and device list against it, printing what came back.
# Everything it writes stays under build/demo (a home folder of its own, never the user's).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p -m 700 "$demo" "$demo/home" "$demo/home/Downloads" "$demo/home/Downloads/.Tokora"

ready="$demo/standin.ready"
/usr/bin/python3 tests/servers/provider/standin_provider.py --workdir "$demo/standin" --auto-approve 2 \
  > "$ready" 2> "$demo/standin.log" &
standin=$!
trap 'kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -s "$ready" ] && break
  kill -0 "$standin" 2>/dev/null || { cat "$demo/standin.log" >&2; exit 1; }
  sleep 0.1
done
read -r domain cafile control < <(/usr/bin/python3 -c 'import json, sys
ready = json.loads(open(sys.argv[1]).readline())
print(ready["service_domain"], ready["ca_file"], ready["control"])' "$ready")
# The users' keys are made in the background; this waits for them.
/usr/bin/python3 tests/servers/provider/control.py "$control" get /users > /dev/null
echo "stand-in provider: https://psccorvane.localhost:${domain#localhost:} (CA $cafile)"

conf="$demo/home/Downloads/.Tokora/Tokora.conf"
printf '[Conex]\nCNX_ServiceDomain=%s\nCNX_CAFile=%s\n' "$domain" "$cafile" > "$conf"
chmod 600 "$conf"
HOME="$demo/home" ./build/bundles/Tokora_Desktop.app/Contents/MacOS/Tokora_Desktop --list-certificates
