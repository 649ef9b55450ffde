# bash completion for chancela-cli
# Written by hand; tests/cli/tst_cli_reference.cpp runs it against the
# command table (cli/CommandTable.cpp): every command, every option, and
# which options take a value (those go in the case on $prev below).
_chancela_cli() {
    local cur prev command
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="list show import export remove export-store sign cosign verify sign-code verify-code hash encrypt decrypt envelope open-envelope tokens"
    local global="--json --yes --no-input --verbose --help --version"
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    case $prev in
        --algorithm)
            if [[ $command == hash ]]; then
                COMPREPLY=($(compgen -W "sha256 sha1 sha384 sha512 md5 md4 md2" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "aes 3des des rc2 rc4" -- "$cur"))
            fi
            return ;;
        --key-length) COMPREPLY=($(compgen -W "max 40 56 128 192 256" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "pkcs7 serialized" -- "$cur")); return ;;
        --out-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --out|--document) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --password-fd|--password-env|--pin-fd|--pin-env|--cert|--tsa|--jobs) return ;;
    esac
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands $global" -- "$cur"))
        return
    fi
    local options=""
    case $command in
        import) options="--password-fd --password-env" ;;
        export) options="--password-fd --password-env --certificate-only --force" ;;
        export-store) options="--format --base64 --force" ;;
        sign) options="--cert --attached --signer-only --out --out-dir --force --tsa --timestamp --pin-fd --pin-env --jobs" ;;
        cosign) options="--cert --document --signer-only --tsa --timestamp --pin-fd --pin-env" ;;
        verify) options="--document --jobs --out --out-dir --force" ;;
        sign-code) options="--cert --tsa --timestamp --pin-fd --pin-env --jobs" ;;
        hash) options="--algorithm --jobs" ;;
        verify-code) options="--jobs" ;;
        encrypt) options="--algorithm --key-length --password-fd --password-env --out --out-dir --force" ;;
        decrypt) options="--password-fd --password-env --out --out-dir --force" ;;
        envelope) options="--cert --algorithm --key-length --out --out-dir --force" ;;
        open-envelope) options="--out --out-dir --force --pin-fd --pin-env" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
        return
    fi
    # The store is the first operand of the store commands.
    case $command in
        list|show|import|export|remove|export-store)
            local operands=0
            for ((i = i + 1; i < COMP_CWORD; i++)); do
                [[ ${COMP_WORDS[i]} != -* ]] && operands=$((operands + 1))
            done
            if ((operands == 0)); then
                COMPREPLY=($(compgen -W "My AddressBook CA Root" -- "$cur"))
                return
            fi ;;
    esac
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _chancela_cli chancela-cli
