#!/usr/bin/env bash
# Runs a command where the only network is loopback: in a network namespace of its own whose one
# interface, lo, is brought up. Tests and the demonstration run their programs this way, so that
# nothing they start can reach an address outside the machine, whatever a home or a built-in
# address says (Xvfb, the stand-in provider and the test servers all listen on 127.0.0.1).
#
#   scripts/loopback-only.sh COMMAND [ARGUMENT...]
#
# As root the namespace is made with `unshare -n`; as another user with `unshare -rn` (a user
# namespace maps the user to root just long enough to bring lo up), then the command runs as the
# user again in a nested user namespace, so file permissions work as outside. Where the machine
# refuses namespaces (a container without the rights, user namespaces switched off), one line says
# so on standard error and the command runs without the guard. Inside, TOKORA_NETWORK_GUARD is
# "namespace"; without the guard it is "none". Nested calls run the command at once.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

if [ "${TOKORA_NETWORK_GUARD:-}" = namespace ]; then
  exec "$@"
fi

# The part that runs inside the new namespaces: lo up, back to the caller's user, the command.
# Written out here so each step can fail loudly.
inner='
set -e
ip link set lo up
export TOKORA_NETWORK_GUARD=namespace
if [ -n "${TOKORA_GUARD_UID:-}" ]; then
  uid=$TOKORA_GUARD_UID gid=$TOKORA_GUARD_GID
  unset TOKORA_GUARD_UID TOKORA_GUARD_GID
  exec unshare --map-user="$uid" --map-group="$gid" -- "$@"
fi
exec "$@"
'

if [ "$(id -u)" -eq 0 ]; then
  probe=(unshare -n)
  run=(unshare -n)
else
  probe=(unshare -rn)
  run=(env TOKORA_GUARD_UID="$(id -u)" TOKORA_GUARD_GID="$(id -g)" unshare -rn)
fi

# A namespace that cannot be made (or whose lo cannot be brought up) is found out before the
# command starts, so the command never runs twice.
if ! command -v ip > /dev/null 2>&1 || ! "${probe[@]}" ip link set lo up > /dev/null 2>&1; then
  echo "loopback-only: no network namespace can be made here; running without the loopback-only guard" >&2
  export TOKORA_NETWORK_GUARD=none
  exec "$@"
fi
exec "${run[@]}" /bin/bash -c "$inner" loopback-only "$@"
