#!/usr/bin/env bash
# kelvo-setup over an installation (cmake --install into a temporary prefix), for a new user
# with a key in GnuPG: what it makes, what it refuses, and then Kelvo encrypting marked
# messages and Dravo decoding one with nothing else set up.
#
#   setup_test.sh BUILD_DIR
#
# Exit status 0 when every check passed.
set -euo pipefail
build=$1
tmp=$(mktemp -d /tmp/kelvo-setup.XXXXXX)
export HOME=$tmp/home
export GNUPGHOME=$HOME/.gnupg
bob_home=$tmp/bob
stop_agents() {
  for home in "$GNUPGHOME" "$bob_home" "$HOME/kelvo"; do
    [ ! -d "$home" ] || gpgconf --homedir "$home" --kill all 2>/dev/null || true
  done
  [ -n "${KEEP:-}" ] || rm -rf "$tmp"
}
trap stop_agents EXIT
unset DOS_DRIVES PGPPATH PGPPASS TEMP TMP TEXTUI_SCRIPT TEXTUI_RECORD
export PATH=/usr/bin:/bin

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# same WHAT EXPECTED ACTUAL
same() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' || true
  fi
}
mode() { stat -c %a "$1" 2>/dev/null || echo missing; }
# setup ARGS...: the installed kelvo-setup from HOME; output in $out and $err, status in $status.
setup() {
  status=0
  (cd "$HOME" && "$prefix/bin/kelvo-setup" "$@") >"$tmp/setup.out" 2>"$tmp/setup.err" ||
    status=$?
  out=$(cat "$tmp/setup.out")
  err=$(cat "$tmp/setup.err")
}

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

# The user: a GnuPG key of their own without a pass phrase, and Bob's public key, from Bob's
# own GnuPG home, which has Ann's.
mkdir -m 700 "$HOME" "$GNUPGHOME" "$bob_home"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Ann Example <ann@example.org>' \
  future-default default never 2>/dev/null
gpg --homedir "$bob_home" --batch --quiet --passphrase '' \
  --quick-gen-key 'Bob Baker <bob@example.org>' future-default default never 2>/dev/null
gpg --homedir "$bob_home" --armor --export bob@example.org | gpg --batch --quiet --import 2>/dev/null
gpg --armor --export ann@example.org | gpg --homedir "$bob_home" --batch --quiet --import 2>/dev/null

# Tarno on the emulator's drive C:, with messages marked to encrypt to Bob and to Ann and one
# to sign, in its outgoing mail.
drive=$HOME/dos/c
mail=$drive/TARNO/MAIL
mkdir -p "$mail"
DOS_DRIVES="C=$drive" "$prefix/bin/tarnodb" add-host 'C:\TARNO' --dir 'C:\TARNO\MAIL' --active \
  --user 'Ann Example' --account ANN01 >/dev/null
message() {  # message MARKER TO SUBJECT ADDRESS BODY-LINES...
  printf '\263MAIL\263\263%s\263%s\263\r\n' "$2" "$3"
  printf 'TO: %s\r\n\r\n%s\r\n' "$4" "$1"
  shift 4
  printf '%s\r\n' "$@"
  printf '\314EOM\271\r\n\r\n'
}
{
  message '##PRIVATE##' 'Bob Baker' 'The plan' bob@example.org 'Bob,' \
    'the key is under the third stone.'
  message '##PRIVATE##' 'Ann Example' 'Note to self' ann@example.org 'Remember the stone.'
  message '##SIGNATURE##' 'Bob Baker' 'Signed' bob@example.org 'Ann wrote this.'
} >"$mail/TARMAIL.REP"
cp "$mail/TARMAIL.REP" "$tmp/TARMAIL.REP.before"

# Refused before anything is made: a key GnuPG lacks, a directory whose KELVO.CFG would have a
# path too long for the programs, a wrong command line.
long=$HOME/$(printf 'd%.0s' $(seq 1 70))
refusals=(
  "a key GnuPG lacks|1|kelvo-setup: GnuPG has no secret key nobody@example.org (gpg --list-secret-keys)|$HOME/kelvo|--tarno|$drive/TARNO|--import-key|nobody@example.org"
  "a path too long|1|kelvo-setup: $long/KELVO.CFG is longer than 79 characters, which the programs cannot read; choose a shorter DIR|$long"
  "no directory|2|kelvo-setup: the directory to set up is missing (kelvo-setup --help)|--list|cat"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r -a field <<<"$refusal"
  setup "${field[@]:3}"
  same "${field[0]}: exit status and message" "${field[1]} ${field[2]}" "$status $err"
  [ ! -e "$HOME/kelvo" ] || fail "${field[0]}: $HOME/kelvo was made"
  [ ! -e "$long" ] || fail "${field[0]}: $long was made"
  [ ! -e "$drive/KELVO" ] || fail "${field[0]}: the work directory was made"
done

setup "$HOME/kelvo" --tarno "$drive/TARNO" --import-key ann@example.org \
  --import-public bob@example.org --list cat
same "kelvo-setup: exit status" 0 "$status"
[ "$status" = 0 ] || echo "$out$err"
same "kelvo-setup: standard error" "" "$err"
for program in kelvo dravo pgp; do
  same "the link $program" "$prefix/lib/kelvo/$program" "$(readlink "$HOME/kelvo/$program" || true)"
done
same "the modes of DIR, KELVO.CFG, the work directory, PUBRING.PGP" "700 600 700 600" \
  "$(mode "$HOME/kelvo") $(mode "$HOME/kelvo/KELVO.CFG") $(mode "$drive/KELVO") \
$(mode "$HOME/kelvo/PUBRING.PGP")"
config=$(cat "$HOME/kelvo/KELVO.CFG")
same "KELVO.CFG: every line ends in CR LF" "" "$(grep -v $'\r$' <<<"$config" || true)"
same "KELVO.CFG: the settings" 'TARNO=C:\TARNO
TEMP=C:\KELVO
BAK=1
OUTBOX=N
FORUM=0
LIST=cat
APPEND=0
DEBUG=0' "$(tr -d '\r' <<<"$config" | grep -v '^;' | grep . || true)"
same "the DOS_DRIVES line" "  export DOS_DRIVES='C=$drive'" "$(grep DOS_DRIVES= <<<"$out" || true)"
# The listing's user ids stand from column 30.
same "the key ring in the output" "Ann Example <ann@example.org>
Bob Baker <bob@example.org>" "$(grep '^  pub ' <<<"$out" | cut -c 32-)"
# Ann's secret key went into the PGP directory with her public one.
gpg --homedir "$HOME/kelvo" --batch --list-secret-keys ann@example.org >/dev/null 2>&1 ||
  fail "Ann's secret key is not in $HOME/kelvo"

made=$out

# Set up once, never again over it.
cp "$HOME/kelvo/KELVO.CFG" "$tmp/KELVO.CFG.made"
setup "$HOME/kelvo" --tarno "$drive/TARNO" --list less
same "a second run: exit status and message" "1 kelvo-setup: $HOME/kelvo/KELVO.CFG is there already; kelvo-setup never overwrites it (move it away to start again)" "$status $err"
cmp -s "$tmp/KELVO.CFG.made" "$HOME/kelvo/KELVO.CFG" || fail "a second run changed KELVO.CFG"

# Kelvo with what kelvo-setup made and the DOS_DRIVES line it printed: each pick opens on the
# addressee's key, and Enter picks it. KELVO.CFG names no USER, so pgp signs with the only
# secret key, the one kelvo-setup took from GnuPG.
eval "$(grep DOS_DRIVES= <<<"$made")"
printf 'Enter\nEnter\nEnter\n' >"$tmp/keys"
status=0
(cd "$HOME" && TEXTUI_SCRIPT=$tmp/keys "$HOME/kelvo/kelvo" go </dev/null >"$tmp/kelvo.out" 2>&1) ||
  status=$?
same "kelvo: exit status" 0 "$status"
sent=$(cat "$mail/TARMAIL.REP")
if grep -q -e '##' -e 'stone' <<<"$sent" || ! grep -q '^-----BEGIN PGP SIGNED MESSAGE-----' <<<"$sent"; then
  fail "kelvo left a marker or a plain body: $sent"
  cat "$tmp/kelvo.out"
fi
cmp -s "$tmp/TARMAIL.REP.before" "$mail/TARMAIL.BAK" || fail "TARMAIL.BAK is not the file as it was"
# The armoured block of message N (from 1) of the mail file.
block() {
  tr -d '\r' <"$mail/TARMAIL.REP" |
    awk -v n="$1" '/^-----BEGIN PGP MESSAGE-----$/ { i++ } i == n { print } /^-----END PGP/ && i == n { exit }'
}
block 1 >"$tmp/bob.asc"
same "the message to Bob, as Bob's gpg decrypts it" $'Bob,\r\nthe key is under the third stone.\r' \
  "$(gpg --homedir "$bob_home" --batch --quiet --decrypt "$tmp/bob.asc" 2>/dev/null || true)"

tr -d '\r' <"$mail/TARMAIL.REP" |
  sed -n '/^-----BEGIN PGP SIGNED MESSAGE-----$/,/^-----END PGP SIGNATURE-----$/p' >"$tmp/signed.asc"
status=0
gpg --homedir "$bob_home" --batch --trust-model always --verify "$tmp/signed.asc" \
  >"$tmp/verify.out" 2>&1 || status=$?
same "the signed message, as Bob's gpg verifies it" "0 1" \
  "$status $(grep -c 'Good signature from "Ann Example <ann@example.org>"' "$tmp/verify.out")"

# Dravo decoding the message to Ann, as Tarno's macro writes it into the work directory, and
# showing it with the viewer kelvo-setup set (cat, which writes to Dravo's standard output).
{
  printf 'From: Ann Example\r\nSubject: Note to self\r\n\r\n'
  block 2 | sed 's/$/\r/'
} >"$drive/KELVO/MAIL.PGP"
status=0
(cd "$HOME" && "$HOME/kelvo/dravo" go </dev/null >"$tmp/dravo.out" 2>"$tmp/dravo.err") || status=$?
same "dravo: exit status" 0 "$status"
same "dravo: the decoded message, shown" $'Remember the stone.\r' "$(cat "$tmp/dravo.out")"
[ -s "$tmp/dravo.out" ] || cat "$tmp/dravo.err"
same "dravo: the work files removed" "" "$(ls "$drive/KELVO")"

if [ "$failures" = 0 ]; then
  echo "setup_test: all checks passed"
else
  echo "setup_test: $failures checks failed"
  exit 1
fi
