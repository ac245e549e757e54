#!/usr/bin/env bash
# Builds the project into a folder: build.sh FOLDER [extra cmake options...]
# TOKORA_BUILD_TARGETS (names separated by blanks) builds only those targets and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="$1"
shift
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
if [ -n "${TOKORA_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2206  # split at blanks on purpose
  targets=(--target $TOKORA_BUILD_TARGETS)
fi
cmake --build "$folder" -j "$(nproc)" "${targets[@]}"
