#!/usr/bin/env bash
# Runs a command where the only network is loopback: in a network namespace of its own whose one
# interface, lo, is brought up. Tests and the demonstration run their programs this way, so that
# nothing they start can reach an address outside the machine, whatever a home or a built-in
# address says (Xvfb, the stand-in provider and the test servers all listen on 127.0.0.1).
#
#   scripts/loopback-only.sh [--private-x] COMMAND [ARGUMENT...]
#
# As root the namespace is made with `unshare -n`; as another user with `unshare -rn` (a user
# namespace maps the user to root just long enough to bring lo up), then the command runs as the
# user again in a nested user namespace, so file permissions work as outside. Where the machine
# refuses namespaces (a container without the rights, user namespaces switched off), one line says
# so on standard error and the command runs without the guard. Inside, TOKORA_NETWORK_GUARD is
# "namespace"; without the guard it is "none". Nested calls run the command at once.
#
# --private-x (the test stages ask for it) also gives the command a /tmp/.X11-unix of its own: an
# empty tmpfs (mode 1777) in a mount namespace of its own. An X server finds a free display number
# by its socket names, the abstract one (which belongs to the network namespace) and the file in
# /tmp/.X11-unix; with both private, the X servers inside neither see nor are seen by any outside,
# so one started outside cannot take a number a test holds and be reached by a program inside. The
# demonstration does without it and keeps reaching the user's own display. Inside, TOKORA_X_GUARD
# is "private"; where the folder cannot be made, one line says so, it is "none" and the command
# runs as without the option.
set -euo pipefail

private_x=0
if [ "${1:-}" = --private-x ]; then
  private_x=1
  shift
fi
if [ "$#" -eq 0 ]; then
  echo "usage: $0 [--private-x] COMMAND [ARGUMENT...]" >&2
  exit 2
fi

if [ "${TOKORA_NETWORK_GUARD:-}" = namespace ]; then
  exec "$@"
fi

unset TOKORA_X_GUARD
x_folder=/tmp/.X11-unix
no_private_x() {
  echo "loopback-only: no private $x_folder can be made here; X servers inside share it with the machine's" >&2
  export TOKORA_X_GUARD=none
}

# The part that runs inside the new namespaces: lo up, the private X folder, back to the caller's
# user, the command. Written out here so each step can fail loudly.
inner='
set -e
ip link set lo up
export TOKORA_NETWORK_GUARD=namespace
if [ -n "${TOKORA_GUARD_X_FOLDER:-}" ]; then
  mount -t tmpfs -o mode=1777,nosuid,nodev tokora-x11 "$TOKORA_GUARD_X_FOLDER"
  unset TOKORA_GUARD_X_FOLDER
  export TOKORA_X_GUARD=private
fi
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
  [ "$private_x" -eq 0 ] || no_private_x
  exec "$@"
fi

if [ "$private_x" -eq 1 ]; then
  # The folder is the mount point. Root makes it as an X server would (root's, 1777); another user
  # cannot make it so, and one of the user's own would stand in the way of other users' servers.
  if [ ! -d "$x_folder" ] && [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$x_folder" && chmod 1777 "$x_folder"
  fi
  if [ -d "$x_folder" ] && "${probe[@]}" -m mount -t tmpfs -o mode=1777 tokora-x11 "$x_folder" > /dev/null 2>&1; then
    run+=(-m)
    export TOKORA_GUARD_X_FOLDER="$x_folder"
  else
    no_private_x
  fi
fi
exec "${run[@]}" /bin/bash -c "$inner" loopback-only "$@"
