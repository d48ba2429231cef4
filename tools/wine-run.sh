#!/bin/sh
# tools/wine-run.sh TEMPLATE PROGRAM.exe [ARGS...]: runs a Windows program under
# wine with a wine prefix of its own, and gives the program's exit status.
#
# TEMPLATE is a wine prefix made once (on first use, under a lock); each run
# sees it through an overlay whose changes live in memory and vanish with the
# run, inside a mount namespace of its own. Wine's sockets are made by its
# server, so every run also needs a server of its own: a prefix that is a
# fresh mount has a fresh identity, and with it its own server, which lives in
# the caller's network namespace. The server ends with the run.
#
# Needs root (or CAP_SYS_ADMIN). Wraps nothing about the network: run it in a
# namespace (tools/netns-run.sh) when the program talks to one.
set -eu
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
template=$1
shift

if [ ! -f "$template/.lumisk-ready" ]; then
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    if [ ! -f "$template/.lumisk-ready" ]; then
      rm -rf "$template"
      # Made without a network or a display; wine's first start fills it.
      WINEPREFIX=$template WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=" \
        unshare -n "$wine" wineboot -i >/dev/null 2>&1
      WINEPREFIX=$template "$wineserver" -w
      touch "$template/.lumisk-ready"
    fi
  ) 9>"$template.lock"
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
' sh "$template" "$wine" "$wineserver" "$@"
