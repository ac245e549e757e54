#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: once on the normal build, once on the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the tests that run several threads
# (CTest label "threads") on a ThreadSanitizer build made with clang. Warnings in our own code fail
# every build. The tests run where the only network is loopback (scripts/loopback-only.sh): whatever
# a test's home says, nothing it starts reaches an address outside the machine; and their X servers
# use a socket folder of their own, so no X server outside takes or serves their display numbers.
#
# Each later build is made while the stage before it runs its tests, at idle priority: it takes only
# the processors the tests leave free, so the tests run as they would alone. Once those tests end it
# goes back to normal priority, as the next stage waits for it; its output is shown once it is done.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs="$(nproc)"
# Test builds verify updates with the test release key.
update_key="-DTOKORA_UPDATE_PUBLIC_KEY=$PWD/tests/fixtures/release/release-test-public.pem"
# The tests' X servers also get a /tmp/.X11-unix of their own, apart from any other X server here.
guard=("$PWD/scripts/loopback-only.sh" --private-x)

logs="$(mktemp -d)"
background=""
trap '[ -z "$background" ] || kill -- "-$background" 2>/dev/null || true; rm -rf "$logs"' EXIT

# build_behind NAME COMMAND...: starts a build at idle priority (SCHED_IDLE), in a process group of
# its own (so that an early end of this script ends it whole) but in this session: the scheduler
# weighs sessions against each other, and a session of its own would get its share whatever its
# priority.
build_behind() {
  local name="$1"
  shift
  set -m
  chrt --idle 0 "$@" >"$logs/$name.log" 2>&1 &
  background=$!
  set +m
}

# build_processes ROOT: the process ROOT and every process below it. Ninja starts each job in a
# process group of its own, so the group of the build is not all of it.
build_processes() {
  ps -eo pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      for (pid in parent) {
        up = pid
        for (depth = 0; depth < 64 && up != root && (up in parent); depth++) up = parent[up]
        if (up == root) print pid
      }
    }'
}

# build_to_front: the build started behind goes back to normal priority (SCHED_OTHER), the stage it
# made way for having ended: idle, it would get nothing while other work keeps the machine busy.
# Every process of the build is moved, again until none is left idle (a compiler that a process not
# yet moved started meanwhile). Where the policy cannot be changed, the build stays as it is.
build_to_front() {
  [ -n "$background" ] || return 0
  local pid moved
  for _ in 1 2 3 4 5 6 7 8; do
    moved=0
    for pid in $(build_processes "$background"); do
      if chrt -p "$pid" 2>/dev/null | grep -q SCHED_IDLE; then
        chrt --other -a -p 0 "$pid" 2>/dev/null && moved=1
      fi
    done
    [ "$moved" = 1 ] || break
  done
}

# wait_build NAME: waits for the build started behind, shows its output and fails with it.
wait_build() {
  local status=0
  build_to_front
  wait "$background" || status=$?
  background=""
  cat "$logs/$1.log"
  if [ "$status" -ne 0 ]; then
    echo "test.sh: the build of $1 failed ($status)" >&2
    exit "$status"
  fi
}

scripts/build.sh build -DTOKORA_WERROR=ON "$update_key"
build_behind build-sanitize \
  scripts/build.sh build-sanitize -DTOKORA_SANITIZE=ON -DTOKORA_BENCHMARKS=OFF -DTOKORA_WERROR=ON "$update_key"
(cd build && "${guard[@]}" ctest --output-on-failure -j "$jobs")
wait_build build-sanitize

# Only the test programs that hold "threads" cases (and what they start) are built, target
# tokora_thread_tests: among them every window test program of the toolkit, the desktop and the
# auxiliary application.
build_behind build-tsan env CC=clang CXX=clang++ TOKORA_BUILD_TARGETS=tokora_thread_tests \
  scripts/build.sh build-tsan -DTOKORA_TSAN=ON -DTOKORA_BENCHMARKS=OFF -DTOKORA_WERROR=ON "$update_key"

# intercept_tls_get_addr=0: the GCC 12 runtime can take a thread's dynamic TLS block for an old glibc
# layout and read a wild address, so the leak check's thread scan dies at exit ("Tracer caught signal
# 11") in about one run of fifty.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
(cd build-sanitize && "${guard[@]}" ctest --output-on-failure -j "$jobs")
wait_build build-tsan

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
# One window case runs in the two builds above only: its pointer drag is spaced so that a drag event
# comes before the last (the first after the press only notes where the drag began), and under the
# sanitizer's slowness the X server merges the spaced motions into one.
tsan_pending='WindowGrid\.BarButtonsStepAndTheThumbFollowsThePointer'
(cd build-tsan && "${guard[@]}" ctest --output-on-failure -j "$jobs" -L threads -E "$tsan_pending")
