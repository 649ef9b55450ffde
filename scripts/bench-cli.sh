#!/bin/sh
# Every operation of the window run through chancela-cli as a whole process,
# beside the peer tool on the same files, at 1 and 512 MiB where the size
# matters (CHANCELA_BENCH_SIZES; `make bench-large` runs 4096). Prints one
# table: our time and the peer's (best of 3 runs; one run from 512 MiB up),
# their ratio, the peak memory of each (GNU time's %M), and the goals for
# both. The times include GNU time's own start, the same for both sides.
# Never a test: nothing here fails on a figure.
set -eu
build=$(cd "$1" && pwd)
cli="$build/cli/chancela-cli"
sizes=${CHANCELA_BENCH_SIZES:-"1 512"}
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "bench-cli: /usr/bin/time is missing (package time)"; exit 1; }

work="$build/bench-data/cli"
rm -rf "$work"
mkdir -p -m 0700 "$work" "$work/data" "$work/config" "$work/state"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
cd "$work"

# A small PKI of the peer's own making, imported into our stores.
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Raiz Bench" -days 3650 \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Assinante Bench" 2>/dev/null
printf 'keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\nextendedKeyUsage=codeSigning,emailProtection\n' > ext.cnf
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -out signer.pem -days 3650 \
    -extfile ext.cnf 2>/dev/null
openssl pkcs12 -export -in signer.pem -inkey signer.key -out signer.pfx -passout pass:bench
echo bench > password
export BENCH_PASSWORD=bench
"$cli" import Root root.pem --yes >/dev/null
"$cli" import My signer.pfx --password-fd 3 3<password >/dev/null
"$cli" import AddressBook signer.pem >/dev/null

rows="$work/rows"
: > "$rows"

# best_of RUNS COMMAND...: the shortest wall-clock time (around the whole
# process, which GNU time gives only to 10 ms) and that run's peak RSS, as
# "seconds kib"; a command that fails is shown as such.
best_of() {
    runs=$1; shift
    best=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        # Untimed set-up of each run (a fresh copy to sign in place), its
        # writes on disk first so that the timed run does not wait for them.
        if [ -n "$prepare" ]; then
            sh -c "$prepare" && sync
        fi
        start=$(date +%s%N)
        if ! "$TIME" -f "%M" -o "$work/time" "$@" >/dev/null 2>"$work/err"; then
            echo "falhou: $* ($(tail -1 "$work/err"))" >&2
            echo "- -"
            return
        fi
        end=$(date +%s%N)
        line="$(awk -v t=$((end - start)) 'BEGIN { printf "%.3f", t / 1e9 }') $(tail -1 "$work/time")"
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
            best=$line
        fi
        i=$((i + 1))
    done
    echo "$best"
}

# goal OPERATION MIB: the time ratio and peak memory (MiB) to reach; a file
# of 1 MiB is start-up, whatever the operation.
goal() {
    case "$1" in
    hash-*) ratio=1.05; rss=32 ;;
    sign-detached | verify-detached) ratio=1.1; rss=48 ;;
    sign-attached | verify-attached) ratio=0.6; rss=64 ;;
    encrypt-* | decrypt-* | envelope | open-envelope) ratio=0.8; rss=64 ;;
    sign-code) ratio=1.0; rss=48 ;;
    version) ratio=1.5; rss=- ;;
    verify-code) ratio=0.9; rss=48 ;;
    *) ratio=-; rss=- ;;
    esac
    [ "$2" -eq 1 ] && ratio=1.3
    echo "$ratio $rss"
}

# row OPERATION MIB "OUR COMMAND" "PEER COMMAND" (each run by sh -c)
prepare=""
row() {
    runs=3
    [ "$2" -ge 512 ] && runs=1
    ours=$(best_of "$runs" sh -c "$3")
    # The set-up is ours alone: the peer writes a new file.
    peer=$(prepare="" best_of "$runs" sh -c "$4")
    echo "$1 $2 $ours $peer $(goal "$1" "$2")" >> "$rows"
}

# The password rows pay our PBKDF2 of 600,000 rounds against openssl's 2,048
# (openssl cms has no option for more): the two derivations alone, timed by
# openssl kdf, are shown beside the encryption (pbkdf2-600k-vs-2048), and
# decrypt-2048-rounds has both sides decrypt the same message of openssl's,
# so both pay its 2,048 rounds.
kdf() {
    best_of 5 openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:bench -kdfopt salt:0123456789abcdef \
        -kdfopt "iter:$1" PBKDF2
}
kdf_row="pbkdf2-600k-vs-2048 0 $(kdf 600000) $(kdf 2048) - -"

for mib in $sizes; do
    f="doc$mib.bin"
    # Random bytes from a fast generator: /dev/urandom takes minutes at 4 GiB.
    openssl enc -aes-128-ctr -nosalt -pass pass:bench -pbkdf2 -in /dev/zero 2>/dev/null | head -c "$((mib * 1024 * 1024))" > "$f"
    # A PE image ends before 4 GiB (its offsets are 32 bits, the signature's
    # too), so the largest size signs an image of 4000 MiB.
    pe=$((mib > 4000 ? 4000 : mib))
    "$build/bench/bench_make_pe" "prog$mib.exe" "$pe"

    row "hash-sha256" "$mib" "'$cli' hash --algorithm sha256 $f" "openssl dgst -sha256 $f"
    row "hash-sha1" "$mib" "'$cli' hash --algorithm sha1 $f" "openssl dgst -sha1 $f"
    row "hash-sha512" "$mib" "'$cli' hash --algorithm sha512 $f" "openssl dgst -sha512 $f"
    row "hash-md5" "$mib" "'$cli' hash --algorithm md5 $f" "openssl dgst -md5 $f"
    row "sign-detached" "$mib" "'$cli' sign --cert 1 $f --out our$mib.p7s --force" \
        "openssl cms -sign -binary -md sha256 -in $f -signer signer.pem -inkey signer.key -outform DER -out peer$mib.p7s"
    row "sign-attached" "$mib" "'$cli' sign --cert 1 --attached $f --out our$mib.p7m --force" \
        "openssl cms -sign -binary -nodetach -md sha256 -in $f -signer signer.pem -inkey signer.key -outform DER -out peer$mib.p7m"
    row "verify-detached" "$mib" "'$cli' verify our$mib.p7s --document $f" \
        "openssl cms -verify -binary -inform DER -in peer$mib.p7s -content $f -CAfile root.pem -out /dev/null"
    row "verify-attached" "$mib" "'$cli' verify our$mib.p7m --out our$mib.content --force" \
        "openssl cms -verify -binary -inform DER -in peer$mib.p7m -CAfile root.pem -out peer$mib.content"
    row "encrypt-password" "$mib" "'$cli' encrypt $f --password-env BENCH_PASSWORD --out our$mib.cripto --force" \
        "openssl cms -encrypt -binary -aes256 -pwri_password bench -in $f -outform PEM -out peer$mib.cripto"
    echo "$kdf_row" >> "$rows"
    row "decrypt-password" "$mib" "'$cli' decrypt our$mib.cripto --password-env BENCH_PASSWORD --out our$mib.plain --force" \
        "openssl cms -decrypt -binary -inform PEM -pwri_password bench -in peer$mib.cripto -out peer$mib.plain"
    row "decrypt-2048-rounds" "$mib" "'$cli' decrypt peer$mib.cripto --password-env BENCH_PASSWORD --out our$mib.plain --force" \
        "openssl cms -decrypt -binary -inform PEM -pwri_password bench -in peer$mib.cripto -out peer$mib.plain"
    row "envelope" "$mib" "'$cli' envelope --cert 1 $f --out our$mib.env --force" \
        "openssl cms -encrypt -binary -aes256 -in $f -outform PEM -out peer$mib.env signer.pem"
    row "open-envelope" "$mib" "'$cli' open-envelope our$mib.env --out our$mib.opened --force" \
        "openssl cms -decrypt -binary -inform PEM -in peer$mib.env -inkey signer.key -recip signer.pem -out peer$mib.opened"
    # Code signing rewrites the file: each run signs a fresh copy, made
    # outside the time.
    prepare="cp prog$mib.exe our$mib.exe"
    row "sign-code" "$pe" "'$cli' sign-code --cert 1 our$mib.exe" \
        "rm -f peer$mib.exe && osslsigncode sign -certs signer.pem -key signer.key -h sha256 -n 'Aplicativo Win32' -i http://localhost/descricao.pdf -in prog$mib.exe -out peer$mib.exe"
    prepare=""
    row "verify-code" "$pe" "'$cli' verify-code our$mib.exe" \
        "osslsigncode verify -CAfile root.pem -in peer$mib.exe"
    rm -f "$f" our$mib.* peer$mib.* "prog$mib.exe"
done

# The store operations, whose size is that of a certificate.
row "import-pfx" 0 "'$cli' import CA signer.pfx --password-fd 3 3<password" \
    "openssl pkcs12 -in signer.pfx -passin pass:bench -nodes -out /dev/null"
row "export-pfx" 0 "'$cli' export My 1 our.pfx --password-fd 3 --force 3<password" \
    "openssl pkcs12 -export -in signer.pem -inkey signer.key -certfile root.pem -passout pass:bench -out peer.pfx"
row "export-store-pkcs7" 0 "'$cli' export-store My our.p7b --force" \
    "openssl crl2pkcs7 -nocrl -certfile signer.pem -outform DER -out peer.p7b"
row "list" 0 "'$cli' list My" "openssl x509 -in signer.pem -noout -subject -fingerprint"
# Start-up alone.
row "version" 0 "'$cli' --version" "openssl version"

printf '%-20s %6s %9s %9s %7s %6s %10s %10s %8s\n' operation MiB ours_s peer_s ratio goal ours_KiB peer_KiB goal_KiB
awk '{
    size = $2 == 0 ? "-" : $2
    ratio = ($3 == "-" || $5 == "-" || $5 + 0 == 0) ? "-" : sprintf("%.2f", $3 / $5)
    rss = $8 == "-" ? "-" : sprintf("%d", $8 * 1024)
    printf "%-20s %6s %9s %9s %7s %6s %10s %10s %8s\n", $1, size, $3, $5, ratio, $7, $4, $6, rss
}' "$rows"

# Many small documents in one call (CHANCELA_BENCH_BATCH of them, 4 KiB
# each; 0 leaves this out), signed detached with --jobs 1, 2, 4 and 8,
# beside a shell loop of openssl cms -sign over the same files: the time of
# one run each, the loop's over ours (goal: at least 20 at --jobs 1), the
# speed-up over --jobs 1 (goal: 0.7 x N, up to the cores) and our peak
# memory. Every output of ours is on disk whole before it has its name (at
# --jobs 1 a group of them made durable by one syncfs, each alone with
# fdatasync otherwise); the loop's are not synced.
count=${CHANCELA_BENCH_BATCH:-10000}
if [ "$count" -gt 0 ]; then
    cores=$(nproc)
    batch="$work/batch"
    mkdir -p "$batch/in"
    openssl enc -aes-128-ctr -nosalt -pass pass:bench -pbkdf2 -in /dev/zero 2>/dev/null | head -c "$((count * 4096))" |
        (cd "$batch/in" && split -b 4096 -a 5 -d --additional-suffix=.bin - doc)
    mkdir -p "$batch/loop"
    loop=$(best_of 1 sh -c "for f in '$batch'/in/*.bin; do openssl cms -sign -binary -md sha256 -in \"\$f\" \
        -signer signer.pem -inkey signer.key -outform DER -out '$batch'/loop/\"\${f##*/}\".p7s || exit 1; done")
    loop_s=${loop%% *}
    echo
    printf 'batch: %d documents of 4 KiB signed detached in one call, beside a loop of openssl cms -sign (%d cores)\n' \
        "$count" "$cores"
    printf '%-6s %9s %9s %8s %6s %8s %6s %10s\n' jobs ours_s loop_s loop/us goal speedup goal ours_KiB
    one=""
    for jobs in 1 2 4 8; do
        # A new folder each time: ext4 is slow to hand out inodes of
        # files it has just deleted.
        ours=$(best_of 1 sh -c "'$cli' sign --cert 1 --jobs $jobs --out-dir '$batch/out$jobs' '$batch'/in/*.bin")
        ours_s=${ours%% *}
        [ -z "$one" ] && one=$ours_s
        awk -v jobs="$jobs" -v ours="$ours_s" -v loop="$loop_s" -v one="$one" -v kib="${ours#* }" -v cores="$cores" 'BEGIN {
            n = jobs < cores ? jobs : cores
            vs = (ours == "-" || loop == "-" || ours + 0 == 0) ? "-" : sprintf("%.1f", loop / ours)
            up = (ours == "-" || one == "-" || ours + 0 == 0) ? "-" : sprintf("%.2f", one / ours)
            printf "%-6s %9s %9s %8s %6s %8s %6.2f %10s\n", jobs, ours, loop, vs, jobs == 1 ? "20" : "-", up, 0.7 * n, kib
        }'
    done
    rm -rf "$batch"
fi
