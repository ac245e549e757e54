#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tokora and starts the desktop application through
# the common start-up; it prints where its work folder and log are.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build
./build/bundles/Tokora_Desktop.app/Contents/MacOS/Tokora_Desktop
