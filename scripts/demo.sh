#!/usr/bin/env bash
# The signing demonstration. Sets up a fresh Debian 12 machine, builds Tokora, starts the stand-in
# provider on loopback (its own CA, its users' keys, a phone that approves by itself, computers
# known only once the phone associated them), then walks the desktop application's association
# wizard by clicks: the splash window, the main window, "AVANÇAR", the computer's QR symbol read
# with zbarimg and scanned by the stand-in's phone, the certificates installed and listed, "Tudo
# Pronto!". Then it signs a document through the PKCS#11 module with OpenSC's pkcs11-tool: the
# module asks for the approval through Tokora_AUX ("PUSH"), the phone gives it, the window closes
# by itself, the provider signs, and OpenSSL verifies the signature against the user's
# certificate. The windows appear on the user's display or on an Xvfb of the script's own.
# Everything it writes stays under build/demo (a home folder of its own, never the user's); every
# window's frames are kept in build/demo/screens.
# The programs run where the only network is loopback (scripts/loopback-only.sh): the set-up and
# the build come first, outside, then the script goes on inside.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${TOKORA_DEMO_STAGE:-}" != inside ]; then
  scripts/install-deps.sh
  # The demonstration's updates come from the stand-in, signed with the test release key.
  scripts/build.sh build "-DTOKORA_UPDATE_PUBLIC_KEY=$PWD/tests/fixtures/release/release-test-public.pem"
  TOKORA_DEMO_STAGE=inside exec scripts/loopback-only.sh "$0" "$@"
fi
if [ "${TOKORA_NETWORK_GUARD:-}" = namespace ]; then
  echo "== the programs run in a network namespace whose only network is loopback"
fi

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p -m 700 "$demo" "$demo/home" "$demo/home/Downloads" "$demo/home/Downloads/.Tokora"
export HOME="$demo/home"
export TOKORA_BUNDLES_DIR="$PWD/build/bundles"
module="$PWD/build/lib/Tokora_PKCS11.so"
control() { /usr/bin/python3 tests/servers/provider/control.py "$control_url" "$@"; }

ready="$demo/standin.ready"
/usr/bin/python3 tests/servers/provider/standin_provider.py --workdir "$demo/standin" --auto-approve 2 \
  --require-association > "$ready" 2> "$demo/standin.log" &
standin=$!
xvfb=""
cleanup() {
  kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT
for _ in $(seq 1 200); do
  [ -s "$ready" ] && break
  kill -0 "$standin" 2>/dev/null || { cat "$demo/standin.log" >&2; exit 1; }
  sleep 0.1
done
read -r domain cafile control_url report_address < <(/usr/bin/python3 -c 'import json, sys
ready = json.loads(open(sys.argv[1]).readline())
print(ready["service_domain"], ready["ca_file"], ready["control"], ready["report_address"])' "$ready")
# The users' keys are made in the background; this waits for them.
control get /users > /dev/null
echo "== stand-in provider: https://psccorvane.localhost:${domain#localhost:} (CA $cafile)"

conf="$HOME/Downloads/.Tokora/Tokora.conf"
# Provider and web-info reports both on the stand-in: nothing the programs send leaves loopback.
printf '[Conex]\nCNX_ServiceDomain=%s\nCNX_CAFile=%s\n[Except]\nEXC_ReportAddress=%s\n' \
  "$domain" "$cafile" "$report_address" > "$conf"
chmod 600 "$conf"

# The windows: on the user's display when there is one, else on an Xvfb of our own. Every frame they
# paint is kept as a PNG picture under build/demo/screens.
if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
  echo "== the windows appear on your display ($DISPLAY); the wizard is clicked for you"
else
  displayfile="$demo/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3> "$displayfile" 2> "$demo/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 200); do
    [ -s "$displayfile" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$demo/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '\n' < "$displayfile")"
  export LIBGL_ALWAYS_SOFTWARE=1
  echo "== no display of yours: the windows appear on an Xvfb of their own ($DISPLAY)"
fi
export TOKORA_SCREENSHOT_DIR="$demo/screens"
mkdir -p -m 700 "$TOKORA_SCREENSHOT_DIR"

echo "== Tokora_Desktop: the association wizard, walked by clicks up to \"Tudo Pronto!\""
/usr/bin/python3 scripts/demo_association.py "$control_url" ./build/bundles/Tokora_Desktop.app/Contents/MacOS/Tokora_Desktop

echo "== the token the PKCS#11 module shows (pkcs11-tool --list-objects --type cert)"
pkcs11-tool --module "$module" --list-objects --type cert

# The user's certificate and its key's CKA_ID: the serial as upper-case hex text.
certificate="$demo/rsa2048.pem"
control get /users/rsa2048/certificate.pem > "$certificate"
serial="$(openssl x509 -in "$certificate" -noout -serial | cut -d= -f2)"
key_id="$(printf '%s' "$serial" | od -An -tx1 | tr -d ' \n')"

document="$demo/document.txt"
printf 'Contrato de prestacao de servicos, assinado em %s.\n' "$(date -u +%Y-%m-%d)" > "$document"
openssl dgst -sha256 -binary "$document" > "$demo/document.sha256"
# The DigestInfo of SHA-256 before the digest: CKM_RSA_PKCS signs what the host hands in.
{ printf '\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20'; cat "$demo/document.sha256"; } \
  > "$demo/document.digestinfo"

echo "== signing with pkcs11-tool; Tokora_AUX shows the approval window and asks the phone, which approves in 2 seconds"
pkcs11-tool --module "$module" --sign --mechanism RSA-PKCS --id "$key_id" \
  --input-file "$demo/document.digestinfo" --output-file "$demo/document.sig"

echo "== verifying the signature with OpenSSL against the user's certificate"
openssl x509 -in "$certificate" -noout -pubkey > "$demo/rsa2048.pub"
openssl dgst -sha256 -verify "$demo/rsa2048.pub" -signature "$demo/document.sig" "$document"
echo "signature (base64):"
base64 -w 76 "$demo/document.sig"
echo "== every window's frames (PNG, with the list of objects shown beside each): $TOKORA_SCREENSHOT_DIR"
# Frame files are "<process>-<window>-<number>.png": one line per window with its frame count.
ls "$TOKORA_SCREENSHOT_DIR" | sed -n 's/^[0-9]*-\(.*\)-[0-9]*\.png$/\1/p' | uniq -c
