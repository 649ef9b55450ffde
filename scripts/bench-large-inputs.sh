#!/bin/sh
# Peak memory (GNU time's %M) of chancela-cli on inputs that are huge or
# cannot be what they are given as: import of sparse 2 and 64 GiB ".cer"
# files, verify of a 2 GiB file that is no message, co-signing of an
# attached message of CHANCELA_BENCH_COSIGN_MIB (1024) MiB. Prints one line
# per case: the case, the exit code, the peak in MiB. Never a test.
# Usage: bench-large-inputs.sh BUILD_FOLDER
set -eu
build=$(cd "$1" && pwd)
cli="$build/cli/chancela-cli"
cosignMib=${CHANCELA_BENCH_COSIGN_MIB:-1024}
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "bench-large-inputs: /usr/bin/time is missing (package time)"; exit 1; }

work="$build/bench-data/large-inputs"
rm -rf "$work"
mkdir -p -m 0700 "$work" "$work/data" "$work/config" "$work/state"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Raiz Bench" -days 3650 \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Assinante Bench" 2>/dev/null
printf 'keyUsage=critical,digitalSignature,nonRepudiation\n' > ext.cnf
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -out signer.pem -days 3650 \
    -extfile ext.cnf 2>/dev/null
openssl pkcs12 -export -in signer.pem -inkey signer.key -out signer.pfx -passout pass:bench
echo bench > password
"$cli" import Root root.pem --yes >/dev/null
"$cli" import My signer.pfx --password-fd 3 3<password >/dev/null

# measure NAME COMMAND...: one line, "NAME  exit CODE  PEAK MiB".
measure() {
    name=$1
    shift
    code=0
    "$TIME" -f %M -o peak "$@" >/dev/null 2>err || code=$?
    printf '%-34s exit %-3s %6s MiB\n' "$name" "$code" "$(( $(tail -1 peak) / 1024 ))"
}

truncate -s 2G big2.cer
truncate -s 64G big64.cer
truncate -s 2G notamessage.p7s
measure "import, 2 GiB .cer" "$cli" import CA big2.cer
measure "import, 64 GiB .cer" "$cli" import CA big64.cer
measure "verify, 2 GiB non-message" "$cli" verify notamessage.p7s
rm -f big2.cer big64.cer notamessage.p7s

truncate -s "${cosignMib}M" document.bin
"$cli" sign --cert 1 --attached document.bin >/dev/null
rm -f document.bin
measure "cosign, ${cosignMib} MiB attached" "$cli" cosign --cert 1 document.bin.p7s
