#!/usr/bin/env bash
# The Debian package: cpack makes it from the build, lintian finds no error in it (its
# warnings and notes are printed), and the programs unpacked from it run from there.
#
#   package_test.sh BUILD_DIR VERSION
#
# Exit status 0 when every check passed, 77 when lintian is not installed.
set -euo pipefail
build=$1
version=$2
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup.sh)"; exit 77; }
tmp=$(mktemp -d /tmp/kelvo-package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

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

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAILED: cpack -G DEB"
  exit 1
fi
deb=$tmp/out/kelvo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls -l "$tmp/out"; echo "FAILED: no $deb"; exit 1; }

# What the package holds: the programs' directory, the two commands, a man page for each
# program, the documentation.
same "the package's files" "drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
-rwxr-xr-x ./usr/bin/kelvo-setup
-rwxr-xr-x ./usr/bin/tarnodb
drwxr-xr-x ./usr/lib/
drwxr-xr-x ./usr/lib/kelvo/
-rw-r--r-- ./usr/lib/kelvo/KELVO.CFG.sample
-rwxr-xr-x ./usr/lib/kelvo/dravo
-rwxr-xr-x ./usr/lib/kelvo/kelvo
-rwxr-xr-x ./usr/lib/kelvo/pgp
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/kelvo/
-rw-r--r-- ./usr/share/doc/kelvo/KELVO.CFG.sample
-rw-r--r-- ./usr/share/doc/kelvo/README.md
-rw-r--r-- ./usr/share/doc/kelvo/changelog.gz
-rw-r--r-- ./usr/share/doc/kelvo/copyright
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/share/man/man1/dravo.1.gz
-rw-r--r-- ./usr/share/man/man1/kelvo-setup.1.gz
-rw-r--r-- ./usr/share/man/man1/kelvo.1.gz
-rw-r--r-- ./usr/share/man/man1/pgp.1.gz
-rw-r--r-- ./usr/share/man/man1/tarnodb.1.gz" "$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sort -k2)"

same "the package's name and version" "kelvo $version" "$(dpkg-deb -f "$deb" Package Version |
  sed 's/^[A-Za-z]*: //' | paste -sd ' ')"
# The libraries from dpkg-shlibdeps, GnuPG by name.
depends=$(dpkg-deb -f "$deb" Depends)
for package in gnupg gpg-agent libgpgme11 libncursesw6 libvterm0; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

echo "lintian:"
status=0
lintian --fail-on error --display-info "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$tmp/lintian.log" | sed 's/^/    /' || true
[ "$status" = 0 ] || fail "lintian reports errors (exit status $status)"

root=$tmp/root
dpkg -x "$deb" "$root"

# run NAME PROGRAM ARGS...: the unpacked program, unattended, its output in $tmp/NAME.out and
# $tmp/NAME.err; its exit status in $status.
run() {
  local name=$1
  shift
  status=0
  env -i PATH=/usr/bin:/bin HOME="$tmp/home" "$@" </dev/null >"$tmp/$name.out" \
    2>"$tmp/$name.err" || status=$?
}
first_line() { head -n 1 "$tmp/$1.$2" | tr -d '\r'; }

mkdir -m 700 "$tmp/home"
for program in kelvo dravo; do
  run "$program" "$root/usr/lib/kelvo/$program" --help
  same "$program --help: exit status" 0 "$status"
  name=${program^}
  line=$(first_line "$program" err)
  [[ $line == "$name Information: $name "* ]] ||
    fail "$program --help: no usage window on standard error: $line"
done
run pgp "$root/usr/lib/kelvo/pgp" -h
same "pgp -h: exit status" 0 "$status"
same "pgp -h: the usage" "usage:" "$(first_line pgp out)"
run tarnodb "$root/usr/bin/tarnodb" --help
same "tarnodb --help: exit status" 0 "$status"
same "tarnodb --help: the usage" "Usage:" "$(first_line tarnodb out)"
run setup_version "$root/usr/bin/kelvo-setup" --version
same "kelvo-setup --version" "0 kelvo-setup $version" "$status $(cat "$tmp/setup_version.out")"

# kelvo-setup finds the programs of the unpacked package from its own place.
run setup "$root/usr/bin/kelvo-setup" "$tmp/home/kelvo"
same "kelvo-setup: exit status" 0 "$status"
[ "$status" = 0 ] || cat "$tmp/setup.err"
for program in kelvo dravo pgp; do
  same "kelvo-setup: the link $program" "$root/usr/lib/kelvo/$program" \
    "$(readlink "$tmp/home/kelvo/$program" || true)"
done

# Each man page carries the version.
for page in kelvo dravo pgp tarnodb kelvo-setup; do
  header=$(zcat "$root/usr/share/man/man1/$page.1.gz" | head -n 1)
  grep -Fq "\"Kelvo $version\"" <<<"$header" || fail "$page.1 does not carry $version: $header"
done

if [ "$failures" = 0 ]; then
  echo "package_test: all checks passed ($deb)"
else
  echo "package_test: $failures checks failed"
  exit 1
fi
