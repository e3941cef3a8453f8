#!/usr/bin/env bash
# Signing a release (scripts/windows-sign.sh) on a small program made here, with the kinds of
# PKCS#12 file a company brings: one without a password (as openssl exports it with an empty one,
# and one without even a MAC) and one with a password. A wrong or missing password is refused and
# leaves no signed program behind.
#
#   sign_test.sh <source dir> <work dir>
set -uo pipefail
source_dir=$1
work=$2
triplet=x86_64-w64-mingw32
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
# shellcheck source=../../scripts/windows-sign.sh
source "$source_dir/scripts/windows-sign.sh"

printf 'int main(void) { return 0; }\n' >program.c
{
  $triplet-gcc -o program.exe program.c &&
    openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Korvant sign test" \
      -addext "extendedKeyUsage=codeSigning" -keyout key.pem -out cert.pem &&
    openssl pkcs12 -export -inkey key.pem -in cert.pem -out empty-password.pfx -passout pass: &&
    openssl pkcs12 -export -inkey key.pem -in cert.pem -out no-mac.pfx -passout pass: \
      -keypbe NONE -certpbe NONE -nomac &&
    openssl pkcs12 -export -inkey key.pem -in cert.pem -out password.pfx -passout pass:s3cret
} 2>/dev/null || {
  echo "sign_test.sh: cannot make the program or the certificates" >&2
  exit 1
}

# expect, expect_summary
source "$source_dir/tests/release/expect.sh"
# signs <pfx> <password>: signed, and the signature verifies with the test's certificate.
signs() {
  rm -f signed.exe
  KORVANT_SIGN_PASSWORD=$2 sign_program program.exe signed.exe "$1" cert.pem report.txt 2>err.txt &&
    osslsigncode verify -in signed.exe -CAfile cert.pem 2>&1 | grep -q 'Korvant sign test'
}
# refused <pfx> <password>: fails with a message naming the file, and no signed program remains.
refused() {
  touch signed.exe
  ! KORVANT_SIGN_PASSWORD=$2 sign_program program.exe signed.exe "$1" cert.pem report.txt \
    2>err.txt && [ ! -e signed.exe ] && grep -qF "cannot sign with $1" err.txt
}

expect "a .pfx exported with an empty password signs" signs empty-password.pfx ''
expect "a .pfx without a password or MAC signs" signs no-mac.pfx ''
expect "a .pfx with a password signs with it" signs password.pfx s3cret
expect "a wrong password is refused" refused password.pfx wrong
expect "no password for a .pfx that has one is refused" refused password.pfx ''

expect_summary
