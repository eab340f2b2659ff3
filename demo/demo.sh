#!/usr/bin/env bash
# The whole road of Kelvo and Dravo on a sample Tarno tree, in a directory of its own:
#
#   demo/demo.sh --bin DIR [--dir DEMODIR]
#
# DIR holds kelvo, dravo, pgp and tarnodb (an installed set, as `cmake --install` leaves it
# with -DKD_FLAT_INSTALL=ON, or the build's bin/);
# DEMODIR, a new directory by default, receives everything the demo makes:
#   dos/c/     drive C: (DOS_DRIVES=C=DEMODIR/dos/c) with Tarno's tree (demo/make_tree.sh)
#   kelvo/     kelvo, dravo, pgp and tarnodb side by side with their KELVO.CFG; also the PGP
#              directory (pgp's GnuPG home): your key "Ann Example", with a pass phrase, and
#              your correspondents' public keys in PUBRING.PGP
#   friends/   the correspondents' own GnuPG home: their secret keys, your public key
#   work/      the work directory (TEMP)
#   check/     what the checks took out of the mail files
# Kelvo runs in this terminal and you pick the recipients; the demo then shows what changed
# and has stock gpg, as the recipients, decrypt or verify every replaced body. Then a message
# from Bob arrives as Tarno's macro writes it, and Dravo appends it to TARMAIL.MSG.
#
# With TEXTUI_SCRIPT set (a key script, see the README) Kelvo and Dravo play it instead of
# reading the keyboard, and the demo asks nothing: that is how the tests run it.
# Exit status 0 when every check passed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=""
demo=""
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=${2:?--bin needs a directory}; shift 2 ;;
    --dir) demo=${2:?--dir needs a directory}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown argument $1 (demo.sh --help)" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] || { echo "demo.sh: --bin DIR is needed (demo.sh --help)" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
for program in kelvo dravo pgp tarnodb; do
  [ -x "$bin/$program" ] || { echo "demo.sh: $bin/$program is missing" >&2; exit 2; }
done
command -v gpg >/dev/null || { echo "demo.sh: gpg is missing (scripts/setup.sh)" >&2; exit 2; }

if [ -z "$demo" ]; then
  demo=$(mktemp -d /tmp/kelvo-demo.XXXXXX)
else
  mkdir -p "$demo"
  demo=$(cd "$demo" && pwd)
fi
chmod 700 "$demo"
kelvo_dir=$demo/kelvo
friends=$demo/friends
work=$demo/work
drive=$demo/dos/c
check=$demo/check
mkdir -p -m 700 "$kelvo_dir" "$friends" "$work" "$check"
pass_phrase='demo pass phrase'

interactive=0
if [ -t 0 ] && [ -t 1 ] && [ -z "${TEXTUI_SCRIPT:-}" ]; then interactive=1; fi
step() { printf '\n\033[1m==> %s\033[0m\n' "$*"; }
[ -t 1 ] || step() { printf '\n==> %s\n' "$*"; }
pause() {
  if [ "$interactive" = 1 ]; then read -r -p "Press Enter to $1. " _; fi
}
# page: standard input to the terminal a screenful at a time, so that nothing scrolls off a
# 25-row screen before the user has read it; the caller's pause follows the last screenful.
page() {
  if [ "$interactive" != 1 ]; then
    cat
    return
  fi
  local columns rows=0 line
  columns=$(tput cols 2>/dev/null || echo 80)
  # The step's heading above the first screenful, and the prompt below each.
  local room=20
  while IFS= read -r line; do
    local take=$(((${#line} + columns - 1) / columns))
    [ "$take" -gt 0 ] || take=1
    if [ $((rows + take)) -gt "$room" ]; then
      read -r -p "Press Enter for more. " _ </dev/tty
      rows=0
      room=22
    fi
    printf '%s\n' "$line"
    rows=$((rows + take))
  done
}
indent() { sed 's/\r$//; s/^/    /'; }

gpg_in() {  # gpg_in HOME ARGS...: stock gpg, as the owner of that GnuPG home
  local home=$1
  shift
  gpg --homedir "$home" --batch --quiet --pinentry-mode loopback --trust-model always "$@"
}
stop_agents() {
  gpgconf --homedir "$friends" --kill all 2>/dev/null || true
  gpgconf --homedir "$kelvo_dir" --kill all 2>/dev/null || true
}
trap stop_agents EXIT

step "A sample Tarno tree on drive C: of a DOS emulator"
"$here/make_tree.sh" "$bin/tarnodb" "$drive"
export DOS_DRIVES="C=$drive"
echo "DOS_DRIVES=$DOS_DRIVES"

step "Kelvo, Dravo, pgp and tarnodb side by side"
echo "in $kelvo_dir, with their KELVO.CFG:"
cp "$bin/kelvo" "$bin/dravo" "$bin/pgp" "$bin/tarnodb" "$kelvo_dir/"
printf '%s\r\n' \
  '; KELVO.CFG of the demo, shared by Kelvo and Dravo' \
  'TARNO=C:\TARNO' \
  "TEMP=$work" \
  'USER=Ann Example <ann@example.org>' \
  "PASS=$pass_phrase" \
  'PRIV= %i "%a" -u %u -o %o -eat +clearsig=off +encrypttoself=on' \
  'SIGP= %i "%a" -u %u -o %o -seat +clearsig=off +encrypttoself=on' \
  'DECODE=%i -o %o +verdict=on' \
  'BAK=1' \
  'OUTBOX=B' \
  'FORUM=1' \
  'APPEND=Y' >"$kelvo_dir/KELVO.CFG"
# The pass phrase lives here, not after -p, where other users could read it from /proc.
chmod 600 "$kelvo_dir/KELVO.CFG"
sed 's/^PASS=.*/PASS=... (your pass phrase; this file is mode 600)/' "$kelvo_dir/KELVO.CFG" | indent
pause "make the keys"

step "Keys: yours in the PGP directory, your correspondents' in their own home"
# pgp's first run in its directory writes the gpg.conf that makes PUBRING.PGP the key ring.
"$kelvo_dir/pgp" -kv >/dev/null
gpg_in "$kelvo_dir" --passphrase "$pass_phrase" \
  --quick-gen-key 'Ann Example <ann@example.org>' future-default default never
for friend in 'Bob Baker <bob@example.org>' 'Carla Diaz <carla@example.org>' \
  'Dan Evans <dan@example.org>' 'Erik Falk <erik@example.org>' \
  'Gustav Holm <gustav@example.org>'; do
  gpg_in "$friends" --passphrase '' --quick-gen-key "$friend" future-default default never
done
# Frida's key was made for a year in 2020 and has expired since.
gpg_in "$friends" --passphrase '' --faked-system-time 20200101T000000 \
  --quick-gen-key 'Frida Gran <frida@example.org>' future-default default 1y 2>/dev/null
gpg_in "$friends" --armor --export >"$demo/friends.asc"
"$kelvo_dir/pgp" -ka "$demo/friends.asc" >/dev/null
# Erik has revoked his key: gpg made its revocation certificate with the key, and keeps its
# first line quoted with ":" so that it is not imported by mistake.
erik=$(gpg_in "$friends" --with-colons --list-keys erik@example.org | awk -F: '/^fpr/ { print $10; exit }')
sed 's/^:-----BEGIN/-----BEGIN/' "$friends/openpgp-revocs.d/$erik.rev" >"$demo/erik.rev"
"$kelvo_dir/pgp" -ka "$demo/erik.rev" | indent
gpg_in "$kelvo_dir" --armor --export ann@example.org >"$demo/ann.asc"
gpg_in "$friends" --import "$demo/ann.asc" 2>/dev/null
echo "Your key ring, as Kelvo lists it (pgp -kv); Kelvo's pick window shows the same marks:"
"$kelvo_dir/pgp" -kv | indent
pause "see Tarno's files"

step "tarnodb show 'C:\\TARNO': the active host and the files Kelvo and Dravo use"
"$kelvo_dir/tarnodb" show 'C:\TARNO' | indent | page
pause "go on"

# summarize FILE PREFIX: one line per message of an outgoing file, "N<TAB>to<TAB>subject<TAB>
# state"; writes PREFIX.N.asc (the message's armored block, if any) and PREFIX.N.plain (its
# body without address and marker lines, as Kelvo hands it to PGP).
summarize() {
  LC_ALL=C awk -v sep="$(printf '\263')" -v eom="$(printf '\314EOM\271')" -v prefix="$2" '
    { sub(/\r$/, "") }
    !inside {
      n = split($0, field, sep)
      if (n >= 2 && (field[2] ~ /^(MAIL|COM|UPL)/ || substr(field[2], 1, 4) == "REP ")) {
        inside = 1; count++; to = field[4]; subject = field[5]
        line = 0; address = 0; block = 0; encrypt = 0; sign = 0; state = "plain"
        plain = prefix "." count ".plain"; asc = prefix "." count ".asc"
        printf "" > plain
      }
      next
    }
    substr($0, 1, 5) == eom {
      inside = 0
      if (state == "plain" && encrypt && sign) state = "marked to sign and encrypt"
      else if (state == "plain" && encrypt) state = "marked to encrypt"
      else if (state == "plain" && sign) state = "marked to sign"
      print count "\t" to "\t" subject "\t" state
      close(plain); close(asc)
      next
    }
    { line++ }
    /^##PRIVATE##/ { encrypt = 1; next }
    /^##SIGNATURE##/ { sign = 1; next }
    line == 1 && /^TO: / { address = 1; next }
    address { address = ($0 ~ /;$/); next }
    $0 == "-----BEGIN PGP MESSAGE-----" { block = 1; state = "encrypted" }
    $0 == "-----BEGIN PGP SIGNED MESSAGE-----" { block = 1; state = "signed" }
    block { print > asc }
    $0 == "-----END PGP MESSAGE-----" || $0 == "-----END PGP SIGNATURE-----" { block = 0 }
    !block { printf "%s\r\n", $0 > plain }
  ' "$1"
}

# states FILE: the state of each message of an outgoing file, one a line.
states() { summarize "$1" "$check/states" | cut -f4; }

# kind STATE BEFORE: what a message is, from its state and, once Kelvo replaced its body, the
# state it had before (its markers): a body signed and encrypted reads as encrypted alone.
kind() {
  if [ "$1" = encrypted ] && [ "$2" = "marked to sign and encrypt" ]; then
    echo "signed and encrypted"
  else
    echo "$1"
  fi
}

show_messages() {  # show_messages FILE [BACKUP]: BACKUP, the file before Kelvo
  local -a before=()
  if [ -n "${2:-}" ]; then mapfile -t before < <(states "$2"); fi
  summarize "$1" "$check/show" | while IFS=$'\t' read -r n to subject state; do
    printf '    %d. To: %-13s Sb: %-22s %s\n' "$n" "$to" "$subject" \
      "$(kind "$state" "${before[n - 1]:-}")"
  done
}

mail_files=("$drive/TARNO/MAIL/TARMAIL.REP" "$drive/TARNO/FORUMS/PROGRAMM.REP"
            "$drive/TARNO/FORUMS/CHAT.REP")
outboxes=("$drive/TARNO/MAIL/OUTBOX.TXT" "$drive/TARNO/FORUMS/PROG.OUT")
step "The outgoing files before Kelvo"
for file in "${mail_files[@]}"; do
  echo "  ${file#"$drive/"}"
  show_messages "$file"
done
declare -A outbox_size
for file in "${outboxes[@]}"; do outbox_size[$file]=$(stat -c %s "$file"); done

step "Kelvo"
cat <<'TEXT'
Kelvo now goes through TARMAIL.REP and the files of the active forums. For each
marked message it opens the pick window on the key that matches the addressee:
move with the arrow keys or type the start of a name; Enter picks the key, Esc
leaves that message plain ("Message NOT encrypted!"). A message that is only to
be signed asks for a key as well; any one will do.
TEXT
pause "start Kelvo"
"$kelvo_dir/kelvo" go
# Kelvo's last lines say what it did with each file; they stay until the user has read them.
pause "see what Kelvo changed"

step "What Kelvo changed"
{
  for file in "${mail_files[@]}"; do
    backup=${file%.REP}.BAK
    if [ -e "$backup" ]; then
      echo "  ${file#"$drive/"}: replaced; the file as it was is now ${backup##*/}"
      show_messages "$file" "$backup"
    else
      echo "  ${file#"$drive/"}: unchanged (nothing in it was replaced), no .BAK"
      show_messages "$file"
    fi
  done
  for file in "${outboxes[@]}"; do
    echo "  ${file#"$drive/"}, the outbox, gained:"
    if [ "$(stat -c %s "$file")" = "${outbox_size[$file]}" ]; then
      echo "    nothing"
    else
      tail -c +$((outbox_size[$file] + 1)) "$file" | indent
    fi
  done
} | page
pause "see stock gpg check them"

step "Stock gpg, as the recipients, on every replaced body"
checked=0
failed=0
for file in "${mail_files[@]}"; do
  backup=${file%.REP}.BAK
  [ -e "$backup" ] || continue
  name=${file##*/}
  mapfile -t before < <(summarize "$backup" "$check/$name.before" | cut -f4)
  while IFS=$'\t' read -r n to subject state; do
    case $state in encrypted | signed) ;; *) continue ;; esac
    state=$(kind "$state" "${before[n - 1]}")
    asc=$check/$name.after.$n.asc
    out=$check/$name.$n.out
    status=$check/$name.$n.status
    rm -f "$out"
    # Your own key decrypts only in your home, with your pass phrase.
    if ! gpg_in "$friends" --status-file "$status" --output "$out" --decrypt "$asc" \
      </dev/null 2>/dev/null; then
      rm -f "$out"
      gpg_in "$kelvo_dir" --passphrase "$pass_phrase" --status-file "$status" --output "$out" \
        --decrypt "$asc" </dev/null 2>/dev/null || true
    fi
    verdict=""
    seen=""
    if grep -q '^\[GNUPG:\] DECRYPTION_OKAY' "$status"; then
      verdict="decrypts"
      seen=encrypted
    fi
    if grep -q '^\[GNUPG:\] GOODSIG' "$status"; then
      signer=$(sed -n 's/^\[GNUPG:\] GOODSIG [0-9A-F]* //p' "$status")
      verdict="${verdict:+$verdict, }good signature from $signer"
      seen=${seen:+signed and }${seen:-signed}
    fi
    checked=$((checked + 1))
    # Each body must be what its markers asked for: no signature missing, none too many.
    if [ "$seen" = "$state" ] && [ -e "$out" ] &&
      cmp -s <(tr -d '\r' <"$out") <(tr -d '\r' <"$check/$name.before.$n.plain"); then
      echo "  ok    $name message $n, To: $to: $state, as written"
      echo "        $verdict"
    else
      failed=$((failed + 1))
      echo "  FAIL  $name message $n, To: $to: not $state as written"
      echo "        ${verdict:-neither decrypts nor verifies}"
    fi
  done < <(summarize "$file" "$check/$name.after")
done
if [ "$checked" = 0 ]; then
  echo "  No body was replaced (every pick was left with Esc), so there is nothing to check."
fi

step "A message from Bob arrives"
{
  printf 'Ann,\nthe boat is yours; I will bring the papers on Saturday.\n\nBob\n'
} | gpg_in "$friends" --armor --local-user bob@example.org --recipient ann@example.org \
  --sign --encrypt >"$demo/from-bob.asc"
# Tarno's macro writes the message's header lines and then the message, DOS text.
{
  printf '%s\r\n' 'From: Bob Baker <bob@example.org>' 'To: Ann Example' 'Subject: Re: Contract'
  sed 's/$/\r/' "$demo/from-bob.asc"
} >"$work/MAIL.PGP"
echo "MAIL.PGP in the work directory, as Tarno's macro leaves it:"
head -n 6 "$work/MAIL.PGP" | indent
echo "    ..."
incoming=$drive/TARNO/MAIL/TARMAIL.MSG
incoming_size=$(stat -c %s "$incoming")
echo "Dravo, with APPEND=Y, decodes it and appends it to TARMAIL.MSG."
pause "run Dravo"
"$kelvo_dir/dravo" go

step "What TARMAIL.MSG gained"
tail -c +$((incoming_size + 1)) "$incoming" | indent
if [ ! -e "$work/MAIL.PGP" ] && tail -c +$((incoming_size + 1)) "$incoming" |
  grep -q 'the boat is yours'; then
  echo "  ok    Bob's message is in TARMAIL.MSG, and MAIL.PGP is gone"
else
  failed=$((failed + 1))
  echo "  FAIL  Bob's message did not reach TARMAIL.MSG"
fi

step "Done"
echo "Checked $checked replaced bodies with stock gpg; $failed check(s) failed."
echo "The demo's files stay in $demo;"
echo "remove them with: rm -rf $demo"
[ "$failed" = 0 ]
