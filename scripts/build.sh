#!/usr/bin/env bash
# Builds the project into a folder: build.sh FOLDER [extra cmake options...]
# TOKORA_BUILD_TARGETS (names separated by blanks) builds only those targets and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="$1"
shift
# Ninja for a new folder: one graph of every step of every target keeps all jobs busy (a tenth less
# time than Make for the sanitizer build). A folder made before keeps the generator it was made with.
generator=()
[ -f "$folder/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
if [ -n "${TOKORA_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2206  # split at blanks on purpose
  targets=(--target $TOKORA_BUILD_TARGETS)
fi
cmake --build "$folder" -j "$(nproc)" "${targets[@]}"
