# SPDX-License-Identifier: Apache-2.0
# The scripts' messages to a person, sourced by each script after it sets
# `program` (its name in its messages). A user's word in a message is shown
# as every tool shows a text: a backslash, LF, CR, TAB and every other
# control character escaped (\\ \n \r \t \xHH), so that no escape sequence
# reaches the terminal.

# escaped TEXT VARIABLE: sets VARIABLE to TEXT escaped, without a subshell.
escaped() {
  local LC_ALL=C text=$1 out= c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case "$c" in
      '\') out+='\\' ;;
      $'\n') out+='\n' ;;
      $'\r') out+='\r' ;;
      $'\t') out+='\t' ;;
      [[:cntrl:]]) printf -v c '\\x%02x' "'$c"; out+=$c ;;
      *) out+=$c ;;
    esac
  done
  printf -v "$2" %s "$out"
}

# say MESSAGE...: "PROGRAM: MESSAGE" on standard error, escaped.
say() {
  local shown
  escaped "$*" shown
  echo "$program: $shown" >&2
}

# bad MESSAGE...: a bad command line: the message, where to read on, status 2.
bad() {
  say "$@"
  echo "try: ${help_command:-$program --help}" >&2
  exit 2
}
