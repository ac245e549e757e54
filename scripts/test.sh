#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: once on the normal build, once on the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the tests that run several threads
# (CTest label "threads") on a ThreadSanitizer build made with clang. Warnings in our own code fail
# every build. The tests run where the only network is loopback (scripts/loopback-only.sh): whatever
# a test's home says, nothing it starts reaches an address outside the machine; and their X servers
# use a socket folder of their own, so no X server outside takes or serves their display numbers.
#
# The three builds are made first, one after the other, each on every processor, and the tests then
# run alone: a build made behind a stage, even at idle priority, slowed its tests by more than it
# takes alone (the sanitizer stage took 15 minutes with the next build behind it, 12 without, and
# that build takes 2 on its own), and on a machine with other work it could starve.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs="$(nproc)"
# Test builds verify updates with the test release key.
update_key="-DTOKORA_UPDATE_PUBLIC_KEY=$PWD/tests/fixtures/release/release-test-public.pem"
# The tests' X servers also get a /tmp/.X11-unix of their own, apart from any other X server here.
guard=("$PWD/scripts/loopback-only.sh" --private-x)

scripts/build.sh build -DTOKORA_WERROR=ON "$update_key"
scripts/build.sh build-sanitize -DTOKORA_SANITIZE=ON -DTOKORA_BENCHMARKS=OFF -DTOKORA_WERROR=ON "$update_key"
# Only the test programs that hold "threads" cases (and what they start) are built, target
# tokora_thread_tests: among them every window test program of the toolkit, the desktop and the
# auxiliary application.
env CC=clang CXX=clang++ TOKORA_BUILD_TARGETS=tokora_thread_tests \
  scripts/build.sh build-tsan -DTOKORA_TSAN=ON -DTOKORA_BENCHMARKS=OFF -DTOKORA_WERROR=ON "$update_key"

(cd build && "${guard[@]}" ctest --output-on-failure -j "$jobs")

# intercept_tls_get_addr=0: the GCC 12 runtime can take a thread's dynamic TLS block for an old glibc
# layout and read a wild address, so the leak check's thread scan dies at exit ("Tracer caught signal
# 11") in about one run of fifty.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
(cd build-sanitize && "${guard[@]}" ctest --output-on-failure -j "$jobs")

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
# One window case runs in the two builds above only: its pointer drag is spaced so that a drag event
# comes before the last (the first after the press only notes where the drag began), and under the
# sanitizer's slowness the X server merges the spaced motions into one.
tsan_pending='WindowGrid\.BarButtonsStepAndTheThumbFollowsThePointer'
(cd build-tsan && "${guard[@]}" ctest --output-on-failure -j "$jobs" -L threads -E "$tsan_pending")
