#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (Debian 12).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # The ThreadSanitizer build is made with clang.
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev
  libqrencode-dev libx11-dev xvfb x11-utils zbar-tools
  # Pictures and glyphs (libpng, FreeType) and the fonts the programs embed.
  libpng-dev libfreetype-dev fonts-liberation2 fonts-dejavu-core
  # Forms: Xlib + GLX on Mesa (llvmpipe under Xvfb), PNG frames; xdotool and XTEST drive the
  # window tests.
  libgl-dev libgl1-mesa-dri libglx-mesa0 xdotool libxtst6
  # Monitors of a desktop: RandR 1.5, else Xinerama.
  libxrandr-dev libxinerama-dev
  # Window managers the window tests place windows under (twm frames each with a title bar, icewm
  # puts two windows between the root and a client, i3 tiles, pekwm lists a client only once the
  # next one is shown); xrandr makes two monitors of one screen, xwd reads a window as the X server
  # has it, xlogo is another program's window.
  twm openbox icewm i3-wm pekwm x11-xserver-utils x11-apps
  libp11-kit-dev
  libcurl4-openssl-dev ca-certificates openssl python3 python3-cryptography
  # The tests and the demonstration run in a network namespace with only loopback (ip brings lo up).
  iproute2 util-linux
  python3-cryptography-vectors libmbedtls-dev
  python3-h2  # the HTTP/2-only test server (tests/servers/h2_server.py): libcurl's h2 trace lines
  # PKCS#11 hosts the module is tested in, and SoftHSM2 to compare it with.
  opensc gnutls-bin libengine-pkcs11-openssl python3-pykcs11 libnss3-tools default-jdk-headless softhsm2
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ] || [ "${TOKORA_FORCE_APT:-0}" = 1 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
fi
