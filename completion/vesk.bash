# Bash completion for vesk: the function names, the option words of each
# function, file names after the options that take a file (-h -g -o -i), and
# the values of -b. Installed as share/bash-completion/completions/vesk.

_vesk_files() {
  # $1: accepted suffixes such as tga|bmp (upper case included), or empty for
  # any file.
  if declare -F _filedir >/dev/null; then
    _filedir "$1"
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

_vesk() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
  fi
  COMPREPLY=()

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "hide retrieve tgahide tgaretrieve bmphide bmpretrieve qvxe tcompress tdecompress" -- "$cur")
    return
  fi

  local options with_argument images=""
  case ${words[1]} in
    # hide and retrieve choose the format by suffix and refuse any other, so
    # only images (and directories) are offered there; the format-specific
    # functions take a host of any name.
    hide | retrieve) images='tga|bmp' ;;&
    hide | tgahide | bmphide) options="-h -g -o -p -b -s" with_argument="-h -g -o -p -b" ;;
    retrieve | tgaretrieve | bmpretrieve) options="-h -p -b" with_argument="-h -p -b" ;;
    qvxe) options="-i -o -p -m" with_argument="-i -o -p" ;;
    tcompress | tdecompress) options="-i -o" with_argument="-i -o" ;;
    *) return ;;
  esac

  # Walk the words before the cursor: an option that takes an argument
  # consumes the next word whatever it looks like, so "-h -g" names a host
  # called -g.
  local i=2 expecting=""
  while ((i < cword)); do
    if [[ " $with_argument " == *" ${words[i]} "* ]]; then
      if ((i + 1 == cword)); then
        expecting=${words[i]}
        break
      fi
      ((i += 2))
    else
      ((i += 1))
    fi
  done

  case $expecting in
    -h) _vesk_files "$images" ;;
    -g | -i) _vesk_files "" ;;
    -o)
      if [[ $images ]]; then _vesk_files "$images"; else _vesk_files ""; fi
      ;;
    -b) mapfile -t COMPREPLY < <(compgen -W "1 2 4" -- "$cur") ;;
    -p) ;; # a password: nothing to offer
    *) mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur") ;;
  esac
}

complete -F _vesk vesk
