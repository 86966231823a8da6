#!/usr/bin/env bash
# Makes the Ed25519 key that signs marvolin releases, and signs a release:
# the executable's bytes are signed raw, and the release feed latest.json is
# written with the download address, the SHA-256 and the base64 signature.
# A program built with the public key pinned (-DMARVOLIN_UPDATE_PUBLIC_KEY=...)
# installs an update only when that signature checks out.
set -euo pipefail

usage() {
  cat <<'EOF'
gebruik: scripts/release.sh key MAP
         scripts/release.sh public SLEUTEL.pem
         scripts/release.sh sign [-o BESTAND] SLEUTEL.pem PROGRAMMA VERSIE SITE [PLATFORM]

  key     maakt een Ed25519-sleutelpaar in MAP/release-key.pem (alleen voor jou
          leesbaar; een bestaande sleutel wordt nooit overschreven) en toont de
          publieke sleutel en de cmake-regel die hem in het programma vastlegt
  public  toont de publieke sleutel en de cmake-regel van een bestaande sleutel
  sign    ondertekent PROGRAMMA met SLEUTEL.pem, controleert de handtekening
          meteen, schrijft haar (base64, één regel) naar PROGRAMMA.sig en
          schrijft latest.json naar standaarduitvoer, of naar BESTAND met -o.
          SITE is het adres van de downloadsite (bijv. https://download.marvolin.nl);
          het programma staat daar als SITE/downloads/marvolin-cli-VERSIE-PLATFORM
          (met .exe voor windows-*). PLATFORM is standaard linux-amd64.
EOF
}

fail() {
  echo "release.sh: $*" >&2
  exit 1
}

usage_error() {
  echo "release.sh: $*" >&2
  usage >&2
  exit 2
}

need_openssl() {
  command -v openssl >/dev/null 2>&1 ||
    fail "het programma openssl ontbreekt; installeer het (Debian: apt-get install openssl, of scripts/deps.sh)"
}

# Fails unless $1 is a readable Ed25519 private key.
check_key() {
  local key="$1"
  if [ ! -f "$key" ] || [ ! -r "$key" ]; then fail "kan de sleutel $key niet lezen"; fi
  local text
  text="$(openssl pkey -in "$key" -noout -text 2>/dev/null)" ||
    fail "$key is geen leesbare privésleutel"
  case "$text" in
    "ED25519 Private-Key:"*) ;;
    *) fail "$key is geen Ed25519-privésleutel" ;;
  esac
}

# Prints the public key of private key $1 as the build wants it: standard
# base64 of its 32 raw bytes (the end of the DER form), without a line break.
public_key() {
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | openssl base64 -A
}

show_public() {
  local public
  public="$(public_key "$1")"
  echo "publieke sleutel: $public"
  echo "leg hem vast in het programma met:"
  echo "  cmake --preset program -DMARVOLIN_UPDATE_PUBLIC_KEY=$public && cmake --build --preset program"
}

cmd_key() {
  if [ $# -ne 1 ] || [ -z "$1" ]; then usage_error "key verwacht één map"; fi
  local dir="$1" key="$1/release-key.pem"
  [ -e "$key" ] && fail "$key bestaat al; ik overschrijf geen sleutel"
  (umask 077 && mkdir -p "$dir") || fail "kan de map $dir niet maken"
  # Made unreadable to others from the first byte on; -out would follow the umask.
  local made
  made="$(umask 077 && mktemp "$dir/.release-key.XXXXXX")" || fail "kan niet schrijven in $dir"
  if ! openssl genpkey -algorithm ed25519 -out "$made" 2>/dev/null; then
    rm -f "$made"
    fail "openssl kon geen Ed25519-sleutel maken"
  fi
  chmod 0600 "$made"
  # ln refuses an existing name, so a key made meanwhile is not overwritten either.
  if ! ln "$made" "$key" 2>/dev/null; then
    rm -f "$made"
    [ -e "$key" ] && fail "$key bestaat al; ik overschrijf geen sleutel"
    fail "kan $key niet schrijven"
  fi
  rm -f "$made"
  echo "sleutel gemaakt: $key (bewaar hem goed en deel hem met niemand)" >&2
  show_public "$key"
}

cmd_public() {
  [ $# -eq 1 ] || usage_error "public verwacht één sleutelbestand"
  check_key "$1"
  show_public "$1"
}

cmd_sign() {
  local output=""
  while [ $# -gt 0 ]; do
    case "$1" in
      -o | --output)
        [ $# -ge 2 ] || usage_error "$1 heeft een bestandsnaam nodig"
        output="$2"
        shift 2
        ;;
      --output=*)
        output="${1#--output=}"
        shift
        ;;
      --) shift && break ;;
      -*) usage_error "onbekende optie: $1" ;;
      *) break ;;
    esac
  done
  [ $# -eq 4 ] || [ $# -eq 5 ] || usage_error "sign verwacht SLEUTEL.pem PROGRAMMA VERSIE SITE [PLATFORM]"
  local key="$1" program="$2" version="$3" site="$4" platform="${5:-linux-amd64}"

  # These go into JSON texts and addresses as they are, so they keep to
  # characters that need no escaping there.
  [[ "$version" =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] ||
    fail "ongeldige versie: '$version' (letters, cijfers en . _ + - toegestaan, bijv. v0.2.0)"
  [[ "$platform" =~ ^[a-z0-9]+-[a-z0-9_]+$ ]] ||
    fail "ongeldige platformsleutel: '$platform' (bijv. linux-amd64)"
  local site_pattern='^https?://[^[:space:][:cntrl:]"\]+$'
  [[ "$site" =~ $site_pattern ]] ||
    fail "ongeldige site: '$site' (verwacht http://… of https://…)"
  while [[ "$site" == */ ]]; do site="${site%/}"; done
  if [ ! -f "$program" ] || [ ! -r "$program" ]; then fail "kan het programma $program niet lezen"; fi
  check_key "$key"

  local work
  work="$(mktemp -d)"
  # shellcheck disable=SC2064  # the folder's name is fixed now
  trap "rm -rf '$work'" EXIT
  # The bytes are copied once, so that the signature, the check and the hash
  # all see the same file even if the original changes meanwhile.
  cp "$program" "$work/program"
  openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/program" -out "$work/signature" ||
    fail "ondertekenen is mislukt"
  [ "$(wc -c <"$work/signature")" -eq 64 ] || fail "openssl gaf geen Ed25519-handtekening van 64 bytes"
  openssl pkey -in "$key" -pubout -out "$work/public.pem"
  openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$work/program" \
    -sigfile "$work/signature" >/dev/null ||
    fail "de handtekening klopt niet met de publieke sleutel; er is niets geschreven"

  local signature digest name
  signature="$(openssl base64 -A -in "$work/signature")"
  digest="$(sha256sum "$work/program" | cut -d ' ' -f 1)"
  name="marvolin-cli-$version-$platform"
  [[ "$platform" == windows-* ]] && name="$name.exe"

  printf '%s\n' "$signature" >"$program.sig" || fail "kan $program.sig niet schrijven"
  local feed
  feed="$(
    cat <<EOF
{
  "version": "$version",
  "base_url": "$site",
  "downloads": {
    "$platform": "$site/downloads/$name"
  },
  "sha256": {
    "$platform": "$digest"
  },
  "signatures": {
    "$platform": "$signature"
  }
}
EOF
  )"
  if [ -n "$output" ]; then
    printf '%s\n' "$feed" >"$output" || fail "kan $output niet schrijven"
  else
    printf '%s\n' "$feed"
  fi
  {
    echo "handtekening gecontroleerd met de publieke sleutel $(public_key "$key")"
    echo "geschreven: $program.sig${output:+ en $output}"
    echo "publiceer latest.json als $site/latest.json en het programma als $site/downloads/$name"
  } >&2
}

case "${1:-}" in
  -h | --help | help)
    usage
    exit 0
    ;;
  "") usage_error "geef een opdracht: key, public of sign" ;;
esac
command="$1"
shift
case "$command" in
  key | public | sign) need_openssl && "cmd_$command" "$@" ;;
  *) usage_error "onbekende opdracht: $command" ;;
esac
