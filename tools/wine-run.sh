#!/bin/sh
# Runs a Windows program under wine and gives the program's exit status.
#
#   tools/wine-run.sh TEMPLATE PROGRAM.exe [ARGS...]
#       A wine prefix and a wine server of the run's own. TEMPLATE is a wine
#       prefix made once (on first use, under a lock); the run sees it through
#       an overlay whose changes live in memory and vanish with the run, inside
#       a mount namespace of its own. Wine's sockets are made by its server, in
#       the server's network namespace, so a run in a namespace of its own
#       (tools/netns-run.sh) needs a server of its own: a prefix that is a fresh
#       mount has a fresh identity, and so its own server, which ends with the
#       run. Needs root, or the user namespace that tools/netns-run.sh makes
#       for an ordinary user.
#
#   tools/wine-run.sh --shared PREFIX PROGRAM.exe [ARGS...]
#       The wine prefix PREFIX (made on first use) and its one server, shared
#       by every run that names it, from whichever network namespace started
#       the server. Saves the second or so that a server takes to start, for
#       programs that touch no network.
set -eu
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
shared=no
if [ "${1:-}" = --shared ]; then
  shared=yes
  shift
fi
prefix=$1
shift

# Makes the prefix with wine's first start, without a network or a display.
if [ ! -f "$prefix/.lumisk-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.lumisk-ready" ]; then
      rm -rf "$prefix"
      WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY='' WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$(dirname "$0")/netns-run.sh" "$wine" wineboot -i >/dev/null 2>&1 9>&-
      WINEPREFIX=$prefix "$wineserver" -w 9>&-
      touch "$prefix/.lumisk-ready"
    fi
  ) 9>"$prefix.lock"
fi

if [ "$shared" = yes ]; then
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  # A server that outlives each run by a while, so that the next one finds
  # it; when one already runs, this start gives way to it. The server and the
  # helper processes that wine starts with it (its services) outlive this
  # run, so they must not hold its standard output: a test runner waits for
  # that to close.
  (
    flock 9
    # Neither may they hold the lock, which lives as long as its descriptor.
    if "$wineserver" -p10 </dev/null >/dev/null 2>&1 9>&-; then
      # The first program of a server starts those helpers: a program that
      # does nothing, with nothing to inherit.
      "$wine" cmd /c rem </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$prefix.lock"
  exec "$wine" "$@"
fi

exec unshare -m --propagation private sh -c '
  set -eu
  template=$1 wine=$2 wineserver=$3
  shift 3
  # A private view of /run: the scratch space and the overlay live there.
  mount -t tmpfs -o mode=0755 lumisk-wine /run
  mkdir /run/upper /run/work /run/prefix
  mount -t overlay lumisk-wine -o "lowerdir=$template,upperdir=/run/upper,workdir=/run/work" /run/prefix
  export WINEPREFIX=/run/prefix WINEDEBUG=-all
  # Stop the program (and so the run) when the caller stops this shell.
  child=
  trap '\''[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; "$wineserver" -k 2>/dev/null; exit 143'\'' TERM INT
  status=0
  "$wine" "$@" &
  child=$!
  wait "$child" || status=$?
  child=
  "$wineserver" -k 2>/dev/null || true
  exit "$status"
' sh "$prefix" "$wine" "$wineserver" "$@"
