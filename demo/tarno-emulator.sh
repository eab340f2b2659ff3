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
# can pick the recipients; its pass phrase comes from KELVO.CFG (PASS=), which must be
# readable and writable by you alone (chmod 600). Never hand it over with -p: other users of
# the machine can read a command line from /proc before Kelvo wipes it.
# Run Kelvo once more after the emulator ends if you send from Tarno before leaving it:
# KELVO_AFTER=1.
set -euo pipefail
KELVO_DIR=${KELVO_DIR:-$HOME/kelvo}
export DOS_DRIVES=${DOS_DRIVES:-C=$HOME/dos/c}
EMULATOR=${EMULATOR:-dosbox -conf $HOME/dos/tarno.conf}

run_kelvo() {
  "$KELVO_DIR/kelvo" go
}

run_kelvo
# The emulator is started as the words of EMULATOR (no shell evaluation), then the arguments.
read -r -a emulator <<<"$EMULATOR"
status=0
"${emulator[@]}" "$@" || status=$?
if [ "${KELVO_AFTER:-0}" = 1 ]; then run_kelvo; fi
exit "$status"
