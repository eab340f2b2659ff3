#!/usr/bin/env bash
# Lays out a sample Tarno tree on a DOS drive, as Tarno would leave it with mail and forum
# messages waiting to be sent:
#
#   make_tree.sh TARNODB DRIVE
#
# TARNODB is the tarnodb program, DRIVE the directory that stands for drive C: (the demo sets
# DOS_DRIVES=C=DRIVE). Made below DRIVE:
#   TARNO/HOSTS.DB             two hosts; the active one keeps its files in C:\TARNO\MAIL
#   TARNO/MAIL/TARMAIL.REP     outgoing mail: plain messages and one marked for each of
#                              encrypting, signing, and both
#   TARNO/MAIL/TARMAIL.MSG     incoming mail, one message read earlier
#   TARNO/MAIL/OUTBOX.TXT      the host's outbox, one copy from earlier
#   TARNO/MAIL/FORUMS.DB       two forums, both in C:\TARNO\FORUMS
#   TARNO/FORUMS/PROGRAMM.REP  outgoing messages of the forum PROGRAMMING, one marked
#   TARNO/FORUMS/CHAT.REP      outgoing message of the forum CHAT, plain
#   TARNO/FORUMS/PROG.OUT      PROGRAMMING's outbox
# Every file is DOS text (CR LF), in code page 437.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 TARNODB DRIVE" >&2
  exit 2
fi
tarnodb=$1
drive=$2
mkdir -p "$drive/TARNO/MAIL" "$drive/TARNO/OLD" "$drive/TARNO/FORUMS"
export DOS_DRIVES="C=$drive"

"$tarnodb" add-host 'C:\TARNO' --dir 'C:\TARNO\OLD' --user 'Ann Example' --account 'ANN-OLD' >/dev/null
"$tarnodb" add-host 'C:\TARNO' --dir 'C:\TARNO\MAIL' --active --user 'Ann Example' \
  --account 'ANN01' --outbox 'OUTBOX.TXT' >/dev/null
"$tarnodb" add-forum 'C:\TARNO\MAIL' --name 'PROGRAMMING' --dir 'C:\TARNO\FORUMS' \
  --outbox 'PROG.OUT' >/dev/null
"$tarnodb" add-forum 'C:\TARNO\MAIL' --name 'CHAT' --dir 'C:\TARNO\FORUMS' >/dev/null

# One message: the header line (fields type, flags, to, subject, section after a leading
# separator 0xB3), the body from standard input, the end line 0xCC "EOM" 0xB9, an empty line.
message() {
  printf '\263%s\263%s\263%s\263%s\263%s\r\n' "$1" "$2" "$3" "$4" "${5:-}"
  sed 's/$/\r/'
  printf '\314EOM\271\r\n\r\n'
}

mail=$drive/TARNO/MAIL
{
  message MAIL '' 'Carla Diaz' 'Lunch on Friday' <<'BODY'
TO: carla@example.org

Hello Carla,
shall we have lunch on Friday? Nothing secret in this one.

Ann
BODY
  message MAIL '' 'Bob Baker' 'The plan' <<'BODY'
TO: bob@example.org

##PRIVATE##
Bob,
the key to the boat house is under the third stone.
Tell nobody.

Ann
BODY
  message MAIL '' 'Mailing List' 'Minutes of the meeting' <<'BODY'
TO: list@example.org

##SIGNATURE##
These are the minutes as agreed, signed so that nobody changes them.
1. The club meets on Tuesdays.
2. Dues stay as they are.
BODY
  message MAIL '' 'Dan Evans' 'Contract' <<'BODY'
TO: dan@example.org

##PRIVATE##
##SIGNATURE##
Dan,
I accept your offer of 1200 for the boat.

Ann
BODY
  message MAIL '' 'Carla Diaz' 'P.S.' <<'BODY'
TO: carla@example.org

I forgot: bring the maps.
BODY
} >"$mail/TARMAIL.REP"

# Incoming mail as Dravo's APPEND leaves it: header lines, an empty line, the text.
printf '%s\r\n' 'From: Club <club@example.org>' 'To: Ann Example' 'Subject: Welcome' '' \
  'Welcome to the club, Ann.' >"$mail/TARMAIL.MSG"

printf 'An earlier copy of a message sent from this host.\r\n\r\n' >"$mail/OUTBOX.TXT"

forums=$drive/TARNO/FORUMS
{
  message COM '' 'All' 'Compiler flags' 'C' <<'BODY'
Which warnings do you turn on? I use -Wall -Wextra.
BODY
  message COM '' 'All' 'Release 2.1 checksums' 'Releases' <<'BODY'
##SIGNATURE##
The checksums of release 2.1, signed by me:
3f2a9c  tool-2.1.zip
BODY
} >"$forums/PROGRAMM.REP"

message COM '' 'All' 'Hello' 'General' <<'BODY' >"$forums/CHAT.REP"
Hello everybody, I am new here.
BODY
: >"$forums/PROG.OUT"
