# bash completion for kdat: its commands, each command's options, DAT
# archives (and the folders that may hold them) where an ARCHIVE goes, diff's
# two sides, archives or folders, folders after -C and for mount's MOUNTPOINT. Option values that are free text get no candidates.

# The options that take the next word as their value, in every command.
_kdat_takes_value() {
    case $1 in
        -C | -j | --jobs | -i | --include | -x | --exclude | --store | --name-encoding | --cache-size | --sort) return 0 ;;
    esac
    return 1
}

_kdat_options() {
    case $1 in
        list) echo '--json --sort --human --name-encoding -i --include -x --exclude -h --help' ;;
        info) echo '--json -h --help' ;;
        test) echo '--json -j --jobs -q --quiet --progress --no-progress --name-encoding -h --help' ;;
        extract)
            echo '-C -j --jobs -k --keep-existing -i --include -x --exclude -q --quiet' \
                '--progress --no-progress --name-encoding -h --help'
            ;;
        cat) echo '--name-encoding -h --help' ;;
        diff) echo '--json -q --quiet -j --jobs --name-encoding -h --help' ;;
        create)
            echo '-C -j --jobs -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --store -x --exclude --name-encoding' \
                '-f --force -q --quiet --progress --no-progress -h --help'
            ;;
        update)
            echo '-C -j --jobs -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --store -x --exclude --name-encoding' \
                '--delete -f --force -n --dry-run -q --quiet --progress --no-progress -h --help'
            ;;
        mount) echo '-f --foreground -q --quiet --name-encoding --cache-size -h --help' ;;
    esac
}

# Names are read line by line, never split on blanks or expanded as globs,
# so that folders and archives with spaces or brackets in their names come
# through whole.
_kdat_archives() {
    local path candidates
    mapfile -t candidates < <(compgen -f -- "$1")
    for path in "${candidates[@]}"; do
        if [[ -d $path || $path == *.[dD][aA][tT] ]]; then COMPREPLY+=("$path"); fi
    done
    compopt -o filenames 2>/dev/null
}

_kdat_folders() {
    mapfile -t COMPREPLY < <(compgen -d -- "$1")
    compopt -o filenames 2>/dev/null
}

_kdat_files() {
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
    compopt -o filenames 2>/dev/null
}

_kdat() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local command='' value_of='' operands=0 only_operands='' word i
    COMPREPLY=()

    # What the words before the cursor chose: the command, how many operands
    # came after it, and whether the cursor sits on an option's value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $only_operands && $word == -- && -n $command ]]; then
            only_operands=1
        elif [[ -z $only_operands ]] && _kdat_takes_value "$word"; then
            # --name-encoding=CP932 reaches here as three words.
            if [[ ${COMP_WORDS[i + 1]-} == = ]]; then ((i++)); fi
            if ((i + 1 == COMP_CWORD)); then value_of=$word; fi
            ((i++))
        elif [[ -z $only_operands && $word == -* ]]; then
            :
        elif [[ -z $command ]]; then
            command=$word
        else
            ((operands++))
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '-h --help --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W 'list info test extract cat create diff update mount' -- "$cur")
        fi
        return 0
    fi
    if [[ -n $value_of ]]; then
        if [[ $value_of == -C ]]; then _kdat_folders "$cur"; fi
        if [[ $value_of == --sort ]]; then mapfile -t COMPREPLY < <(compgen -W 'name size packed offset' -- "$cur"); fi
        return 0
    fi
    if [[ -z $only_operands && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_kdat_options "$command")" -- "$cur")
        return 0
    fi
    case $command in
        list | info | test | extract) _kdat_archives "$cur" ;;
        cat) if ((operands == 0)); then _kdat_archives "$cur"; fi ;;
        create | update) if ((operands == 0)); then _kdat_archives "$cur"; else _kdat_files "$cur"; fi ;;
        diff) if ((operands < 2)); then _kdat_archives "$cur"; fi ;;
        mount) if ((operands == 0)); then _kdat_archives "$cur"; elif ((operands == 1)); then _kdat_folders "$cur"; fi ;;
    esac
    return 0
}

complete -F _kdat kdat
