#!/usr/bin/env bash
# Runs Dravo each time Tarno's decoding macro has written MAIL.PGP into the work directory:
# the fallback where no systemd user session is at hand (see dravo.path for that). Needs
# inotifywait (Debian package inotify-tools). An example; set:
#
#   KELVO_DIR   the directory of dravo and its KELVO.CFG (default ~/kelvo)
#   WORK_DIR    the work directory, TEMP in KELVO.CFG, as a host path (default ~/dos/c/KELVO)
#   DOS_DRIVES  the emulator's drives (default C=~/dos/c), for Dravo's APPEND
#
#   dravo-watch.sh &
#
# Use it with APPEND=Y in KELVO.CFG (Dravo then needs no terminal: its windows go to standard
# error, kept here in dravo.log in the work directory) and PASS= in KELVO.CFG
# (mode 600), since nobody is there to type a pass phrase.
set -euo pipefail
KELVO_DIR=${KELVO_DIR:-$HOME/kelvo}
WORK_DIR=${WORK_DIR:-$HOME/dos/c/KELVO}
export DOS_DRIVES=${DOS_DRIVES:-C=$HOME/dos/c}
export TEMP=$WORK_DIR
log=$WORK_DIR/dravo.log

decode() {
  # Dravo deletes MAIL.PGP once it has delivered it; one that stays was not (see the log), and
  # is tried again when the macro next writes it or this watcher starts: never in a loop.
  [ -f "$WORK_DIR/MAIL.PGP" ] || return 0
  echo "$(date '+%F %T') MAIL.PGP found" >>"$log"
  "$KELVO_DIR/dravo" go </dev/null >>"$log" 2>&1 || true
}

decode
# close_write: the macro has finished writing; moved_to: it wrote the file elsewhere and
# renamed it in.
inotifywait -m -q -e close_write -e moved_to --format '%f' "$WORK_DIR" |
  while read -r name; do
    if [ "${name^^}" = MAIL.PGP ]; then
      sleep 1  # let the emulator close the file for good
      decode
    fi
  done
