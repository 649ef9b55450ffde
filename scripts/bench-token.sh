#!/bin/sh
# A day of an A3 token's user in one command: 1,000 detached signatures of
# 4 KiB documents with the key on a SoftHSM2 token, through chancela-cli
# (one PIN, one login), beside a loop of `openssl cms -sign` with the libp11
# engine on the same token and key (one process, and one login, per file).
# Prints both times and their ratio. Never a test: nothing fails on a figure.
set -eu
build=$(cd "$1" && pwd)
cli="$build/cli/chancela-cli"
count=${CHANCELA_BENCH_TOKEN_FILES:-1000}
module=/usr/lib/softhsm/libsofthsm2.so
engine=$(find /usr/lib -name pkcs11.so -path '*engines-3*' 2>/dev/null | head -1)
for tool in softhsm2-util pkcs11-tool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "bench-token: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
[ -n "$engine" ] || { echo "bench-token: libp11's OpenSSL engine is missing (libengine-pkcs11-openssl)"; exit 1; }

work="$build/bench-data/token"
rm -rf "$work"
mkdir -p -m 0700 "$work" "$work/data" "$work/config/chancela" "$work/state" "$work/tokens" "$work/docs" \
    "$work/ours" "$work/peer"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export SOFTHSM2_CONF="$work/softhsm2.conf"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$work" > "$SOFTHSM2_CONF"
cd "$work"

pin=24681357
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Raiz Bench Token" -days 3650 \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Advogada A3" 2>/dev/null
printf 'keyUsage=critical,digitalSignature,nonRepudiation\n' > ext.cnf
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -out signer.pem -days 3650 \
    -extfile ext.cnf 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in signer.key -outform DER -out signer.p8
openssl x509 -in signer.pem -outform DER -out signer.der
softhsm2-util --init-token --free --label "Bench A3" --pin "$pin" --so-pin 13572468 >/dev/null
pkcs11-tool --module "$module" --token-label "Bench A3" --login --pin "$pin" --write-object signer.p8 \
    --type privkey --id 01 --label advogada >/dev/null 2>&1
pkcs11-tool --module "$module" --token-label "Bench A3" --login --pin "$pin" --write-object signer.der \
    --type cert --id 01 --label advogada >/dev/null 2>&1
rm -f signer.key signer.p8
printf '[tokens]\nmodulos=%s\n' "$module" > "$work/config/chancela/chancela.conf"
"$cli" import Root root.pem --yes >/dev/null

i=0
while [ "$i" -lt "$count" ]; do
    head -c 4096 /dev/urandom > "docs/peticao$i.txt"
    i=$((i + 1))
done

position=$("$cli" list My | awk -F '\t' '$3 == "Advogada A3" { print $1 }')
start=$(date +%s%N)
PIN_DO_TOKEN=$pin "$cli" sign --cert "$position" --pin-env PIN_DO_TOKEN --out-dir ours docs/*.txt >/dev/null
end=$(date +%s%N)
ours=$((end - start))

start=$(date +%s%N)
for file in docs/*.txt; do
    openssl cms -sign -binary -engine pkcs11 -keyform engine -md sha256 -outform DER \
        -inkey "pkcs11:token=Bench%20A3;object=advogada;type=private;pin-value=$pin" -signer signer.pem \
        -in "$file" -out "peer/$(basename "$file").p7s" 2>/dev/null
done
end=$(date +%s%N)
peer=$((end - start))

signed=$(find ours -name '*.p7s' | wc -l)
peerSigned=$(find peer -name '*.p7s' -size +0 | wc -l)
openssl cms -verify -binary -inform DER -in ours/peticao0.txt.p7s -content docs/peticao0.txt -CAfile root.pem \
    -out /dev/null 2>/dev/null && check=ok || check=FALHOU
echo "token (SoftHSM2): $count detached signatures of 4 KiB documents"
awk -v o="$ours" -v p="$peer" -v n="$count" -v s="$signed" -v ps="$peerSigned" -v c="$check" 'BEGIN {
    printf "  chancela-cli sign (one command, one login): %8.2f s  %6.2f ms/signature  (%d written, openssl verifies: %s)\n", o / 1e9, o / 1e6 / n, s, c
    printf "  openssl cms -sign -engine pkcs11 (a loop): %8.2f s  %6.2f ms/signature  (%d written)\n", p / 1e9, p / 1e6 / n, ps
    printf "  ratio ours / peer: %.3f\n", o / p
}'
