# Authenticode signing of a release (SHA-256, osslsigncode); sourced by scripts/build-windows.sh
# and its test (tests/release).

# sign_program <unsigned> <signed> <file.pfx> <CA file> <report> [time-stamp URL]
# The .pfx password comes from KORVANT_SIGN_PASSWORD and reaches osslsigncode through a pipe, never
# its command line. A .pfx without one is opened without -readpass: osslsigncode refuses an empty
# password file, while no password at all opens such a file. The verification goes to <report>.
sign_program() {
  local unsigned=$1 signed=$2 pfx=$3 ca=$4 report=$5 timestamp_url=${6:-}
  local arguments=(sign -pkcs12 "$pfx" -h sha256 -n KorvantUploader -in "$unsigned" -out "$signed")
  [ -n "$timestamp_url" ] && arguments+=(-ts "$timestamp_url")
  rm -f "$signed"
  if [ -n "${KORVANT_SIGN_PASSWORD:-}" ]; then
    printf '%s' "$KORVANT_SIGN_PASSWORD" | osslsigncode "${arguments[@]}" -readpass /dev/stdin \
      >/dev/null
  else
    osslsigncode "${arguments[@]}" </dev/null >/dev/null
  fi || {
    rm -f "$signed"
    echo "build-windows.sh: cannot sign with $pfx (a wrong KORVANT_SIGN_PASSWORD?)" >&2
    return 1
  }
  osslsigncode verify -in "$signed" -CAfile "$ca" >"$report" 2>&1 || {
    cat "$report" >&2
    rm -f "$signed"
    echo "build-windows.sh: the signature of $signed does not verify" >&2
    return 1
  }
}
