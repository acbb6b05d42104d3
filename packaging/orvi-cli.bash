# bash completion for orvi-cli

_orvi_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="mnemonic init address list add export export-wallet import get set sync replace-server
        backups restore s3 publish otp ipfs-restore health breach import-items"

    case $prev in
        --data-dir)
            _filedir -d
            return
            ;;
        --file)
            _filedir
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "kdbx keepass-xml keepassxc-csv bitwarden-json bitwarden-csv 1pux 1password-csv chrome-csv firefox-csv" -- "$cur"))
            return
            ;;
        --duplicates)
            COMPREPLY=($(compgen -W "skip keep" -- "$cur"))
            return
            ;;
        --key-file)
            _filedir
            return
            ;;
        --at | --endpoint | --bucket | --key | --region)
            return
            ;;
    esac

    # The command is the first word that is neither an option nor --data-dir's folder.
    local i command="" sub=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --data-dir)
                ((i++))
                ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                elif [[ -z $sub ]]; then
                    sub=${words[i]}
                fi
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--data-dir --help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case $command in
        export | export-wallet) options="--overwrite" ;;
        import) options="--replace --cloud" ;;
        sync) options="--without-backup" ;;
        restore | ipfs-restore) options="--force" ;;
        otp) options="--uri --at" ;;
        breach) options="--file --online" ;;
        import-items) options="--format --dry-run --duplicates --key-file" ;;
        s3)
            if [[ -z $sub ]]; then
                COMPREPLY=($(compgen -W "set test show" -- "$cur"))
                return
            fi
            [[ $sub == set ]] && options="--endpoint --bucket --key --region --overwrite"
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        export | export-wallet | import) _filedir ;;
    esac
} &&
    complete -F _orvi_cli orvi-cli
