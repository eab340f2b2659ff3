#!/usr/bin/env bash
# Starts Tarno's DOS emulator, with Kelvo run first, so that every marked message written in
# an earlier session is encrypted or signed before Tarno sends it. An example; copy it and set
# the three variables to your set-up:
#
#   KELVO_DIR   the directory of kelvo and its KELVO.CFG (default ~/kelvo)
#   DOS_DRIVES  the emulator's drives, as the emulator mounts them (default C=~/dos/c)
#   EMULATOR    the command that starts the emulator with Tarno (default: dosbox with
#               ~/dos/tarno.conf, whose [autoexec] mounts C: and starts Tarno)
#
#   tarno-emulator.sh [ARGUMENTS FOR THE EMULATOR...]
#
# Tarno then sends what Kelvo left in TARMAIL.REP. Kelvo runs in this terminal, so that you
# can pick the recipients; its pass phrase comes from KELVO.CFG (PASS=) or, with
# KELVO_PASS_PROMPT=1, is asked for here and handed to Kelvo with -p.
# Run Kelvo once more after the emulator ends if you send from Tarno before leaving it:
# KELVO_AFTER=1.
set -euo pipefail
KELVO_DIR=${KELVO_DIR:-$HOME/kelvo}
export DOS_DRIVES=${DOS_DRIVES:-C=$HOME/dos/c}
EMULATOR=${EMULATOR:-dosbox -conf $HOME/dos/tarno.conf}

run_kelvo() {
  if [ "${KELVO_PASS_PROMPT:-0}" = 1 ]; then
    local phrase
    read -r -s -p "Pass phrase for signing: " phrase
    echo
    "$KELVO_DIR/kelvo" go -p "$phrase"
  else
    "$KELVO_DIR/kelvo" go
  fi
}

run_kelvo
# The emulator is started as the words of EMULATOR (no shell evaluation), then the arguments.
read -r -a emulator <<<"$EMULATOR"
status=0
"${emulator[@]}" "$@" || status=$?
if [ "${KELVO_AFTER:-0}" = 1 ]; then run_kelvo; fi
exit "$status"
