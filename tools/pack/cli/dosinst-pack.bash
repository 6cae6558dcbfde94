# bash completion for dosinst-pack, installed as share/bash-completion/completions/dosinst-pack.
# CLI11 makes none, so the commands and options here follow the command files (command_*.cpp) by
# hand: change both together (tests/install/completion_test.sh compares them with
# dosinst-pack --help).

_dosinst_pack() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="build list messages check extract wrap preview help"
    local command="" i
    # The command is the first word that is not an option (no option before it takes a value).
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands -h --help --version" -- "$cur"))
        return
    fi

    local options
    case $command in
    build) options="-h --help -f --file -o --output --messages --default-dir --required-kb --date --accept
                    --store -j --jobs --host --runtime --no-checksums --strict -q --quiet -v --verbose" ;;
    list) options="-h --help --json" ;;
    messages) options="-h --help -o --output" ;;
    check) options="-h --help -q --quiet" ;;
    extract) options="-h --help -C --output-dir -q --quiet" ;;
    wrap) options="-h --help -o --output --runtime --no-checksums" ;;
    preview) options="-h --help --screen --format -o --output --free-kb --label --font" ;;
    help)
        # help COMMAND: the commands themselves.
        [[ $cur == -* ]] && options="-h --help" || options=$commands
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
        ;;
    *) return ;;
    esac

    # The value of the option before the cursor.
    case $prev in
    -C | --output-dir)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    -f | --file | -o | --output | --messages | --runtime | --font)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --screen)
        COMPREPLY=($(compgen -W "welcome dir nodir rev norev nospace copyinfo installing done config" -- "$cur"))
        return
        ;;
    --format)
        COMPREPLY=($(compgen -W "text ansi png" -- "$cur"))
        return
        ;;
    --default-dir | --required-kb | --date | --accept | -j | --jobs | --free-kb | --label)
        # A DOS directory, a number, LABEL=DIR: nothing on this machine to offer.
        COMPREPLY=()
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _dosinst_pack dosinst-pack
