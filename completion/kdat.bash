# bash completion for kdat: its commands, each command's options, DAT
# archives (and the folders that may hold them) where an ARCHIVE goes, diff's
# two sides, archives or folders, conflicts' layers, archives or folders, a
# file after --layers, folders after -C, mount's layers and MOUNTPOINT (the
# one folder of mount -u),
# and the entries of the archive on the line for cat's ENTRY and the -i and
# -x of list, extract and cat. Option values that are free text get no candidates.

# An archive's entries are read from its listing: at most this many, and for
# at most this many seconds (where `timeout` is at hand), so that a huge
# archive never holds up the prompt for long.
_kdat_entry_limit=3000
_kdat_entry_timeout=2

# The options that take the next word as their value, in every command.
_kdat_takes_value() {
    case $1 in
        -C | -j | --jobs | -i | --include | -x | --exclude | --store | --name-encoding | --cache-size | --sort | --layers)
            return 0
            ;;
    esac
    return 1
}

_kdat_options() {
    case $1 in
        list) echo '--json --sort --human --name-encoding -i --include -x --exclude --stack --layers --first-wins -h --help' ;;
        info) echo '--json -h --help' ;;
        test) echo '--json -j --jobs -q --quiet --progress --no-progress --name-encoding -h --help' ;;
        extract)
            echo '-C -j --jobs -k --keep-existing -f --force -i --include -x --exclude -q --quiet' \
                '--progress --no-progress --name-encoding --stack --layers --first-wins -h --help'
            ;;
        cat) echo '-i --include -x --exclude --name-encoding -h --help' ;;
        diff) echo '--json -q --quiet -c --checksum -j --jobs --name-encoding -h --help' ;;
        conflicts) echo '--json -q --quiet -j --jobs --layers --first-wins --name-encoding -h --help' ;;
        create)
            echo '-C -j --jobs -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --store -x --exclude --name-encoding' \
                '-f --force --wait -q --quiet --progress --no-progress -h --help'
            ;;
        update)
            echo '-C -j --jobs -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --store -x --exclude --name-encoding' \
                '--delete -f --force -n --dry-run -c --checksum --wait -q --quiet --progress --no-progress -h --help'
            ;;
        mount) echo '-f --foreground -u --unmount -q --quiet --name-encoding --cache-size --layers --first-wins -h --help' ;;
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

# The word as the shell would hand it to kdat: quotes and backslashes taken
# away, a leading ~/ made the home folder. Nothing in it is expanded or run.
_kdat_dequote() {
    local word=$1 text='' quote='' c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=''; else text+=$c; fi
        elif [[ $c == '\' && (-z $quote || ${word:i+1:1} == [\"\\\$\`]) ]]; then
            ((i++))
            text+=${word:i:1}
        elif [[ $c == '"' ]]; then
            if [[ -n $quote ]]; then quote=''; else quote='"'; fi
        elif [[ $c == "'" && -z $quote ]]; then
            quote="'"
        else
            text+=$c
        fi
    done
    if [[ $text == '~/'* ]]; then text=$HOME/${text:2}; fi
    printf '%s' "$text"
}

# The entries' names of the archive at path $1, one a line, with '/' between
# folders as kdat takes it too, converted from the encoding $2 when given.
# They are read off `kdat list`, whose rows end in the offset, two blanks and
# the name, spaces and all; control characters show as '?', so a row is one
# line whatever the name holds.
_kdat_entry_names() {
    local line row='^ *[0-9]+  (stored|zlib) +[0-9]+ +([0-9]+|-)  0x[0-9a-f]{8}  (.*)$'
    local -a list=(kdat list)
    [[ -f $1 ]] || return 0
    if [[ -n $2 ]]; then list+=(--name-encoding "$2"); fi
    if command -v timeout >/dev/null 2>&1; then list=(timeout "$_kdat_entry_timeout" "${list[@]}"); fi
    while IFS= read -r line; do
        if [[ $line =~ $row ]]; then printf '%s\n' "${BASH_REMATCH[3]//\\//}"; fi
    done < <("${list[@]}" -- "$1" 2>/dev/null | head -n $((_kdat_entry_limit + 1)))
}

# The entries of the archive $2 (as typed) that begin with $1, as file names
# complete: one folder at a time, a folder with its '/'. $3 is the name
# encoding given on the line, if any.
_kdat_entries() {
    local typed name rest candidate
    local -A seen=()
    [[ -n $2 ]] || return 0
    typed=$(_kdat_dequote "$1")
    typed=${typed//\\//}
    while IFS= read -r name; do
        [[ $name == "$typed"* ]] || continue
        rest=${name:${#typed}}
        if [[ $rest == */* ]]; then candidate=$typed${rest%%/*}/; else candidate=$name; fi
        if [[ -z ${seen["$candidate"]+x} ]]; then
            seen["$candidate"]=1
            COMPREPLY+=("$candidate")
        fi
    done < <(_kdat_entry_names "$(_kdat_dequote "$2")" "$3")
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then compopt -o nospace 2>/dev/null; fi
    compopt -o filenames 2>/dev/null
}

_kdat_files() {
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
    compopt -o filenames 2>/dev/null
}

_kdat() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local command='' value_of='' operands=0 only_operands='' archive='' encoding='' unmount='' word i
    COMPREPLY=()

    # What the words around the cursor chose: the command, how many operands
    # came after it before the cursor, whether the cursor sits on an option's
    # value, and the first operand, the archive whose entries are offered,
    # which may stand after the cursor.
    for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
        if ((i == COMP_CWORD)); then continue; fi
        word=${COMP_WORDS[i]}
        if [[ -z $only_operands && $word == -- && -n $command ]]; then
            only_operands=1
        elif [[ -z $only_operands ]] && _kdat_takes_value "$word"; then
            # --name-encoding=CP932 reaches here as three words.
            if [[ ${COMP_WORDS[i + 1]-} == = ]]; then ((i++)); fi
            if ((i + 1 == COMP_CWORD)); then
                value_of=$word
            elif [[ $word == --name-encoding ]]; then
                encoding=$(_kdat_dequote "${COMP_WORDS[i + 1]-}")
            fi
            ((i++))
        elif [[ -z $only_operands && $word == -* ]]; then
            if [[ $word == -u || $word == --unmount ]]; then unmount=1; fi
        elif [[ -z $command ]]; then
            if ((i < COMP_CWORD)); then command=$word; fi
        else
            if [[ -z $archive ]]; then archive=$word; fi
            if ((i < COMP_CWORD)); then ((operands++)); fi
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '-h --help --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W 'list info test extract cat create diff update mount conflicts' -- "$cur")
        fi
        return 0
    fi
    if [[ -n $value_of ]]; then
        case $value_of in
            -C) _kdat_folders "$cur" ;;
            --layers) _kdat_files "$cur" ;;
            --sort) mapfile -t COMPREPLY < <(compgen -W 'name size packed offset' -- "$cur") ;;
            -i | --include | -x | --exclude)
                case $command in list | extract | cat) _kdat_entries "$cur" "$archive" "$encoding" ;; esac
                ;;
        esac
        return 0
    fi
    if [[ -z $only_operands && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_kdat_options "$command")" -- "$cur")
        return 0
    fi
    case $command in
        list | info | test | extract | conflicts) _kdat_archives "$cur" ;;
        cat) if ((operands == 0)); then _kdat_archives "$cur"; else _kdat_entries "$cur" "$archive" "$encoding"; fi ;;
        create | update) if ((operands == 0)); then _kdat_archives "$cur"; else _kdat_files "$cur"; fi ;;
        diff) if ((operands < 2)); then _kdat_archives "$cur"; fi ;;
        mount)
            if [[ -z $unmount ]]; then
                _kdat_archives "$cur"
            elif ((operands == 0)); then
                _kdat_folders "$cur"
            fi
            ;;
    esac
    return 0
}

complete -F _kdat kdat
