#!/bin/sh
# Writes the manual page of elx from the help of the program and of each of its commands.
#   manpage.sh ELX OUT VERSION
set -eu
elx=$1
out=$2
version=$3
tmp=$out.tmp

# Help text as roff without filling: backslashes escaped, no line read as a request.
verbatim() {
  printf '.nf\n'
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  printf '.fi\n'
}

help=$("$elx" --help)
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "manpage.sh: no commands in \"$elx --help\"" >&2; exit 1; }
summary=$(printf '%s\n' "$help" | sed -n '1,/^usage:/p' | sed '$d' | tr '\n' ' ' | sed -e 's/^elx: //' -e 's/ *$//')

{
  printf '.TH ELX 1 "" "Elutrix %s" "User Commands"\n' "$version"
  printf '.SH NAME\nelx \\- %s\n' "$summary"
  printf '.SH SYNOPSIS\n.B elx\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n'
  printf '.SH DESCRIPTION\n'
  printf '%s\n' "$help" | sed '1,/^usage:/d' | verbatim
  printf '.SH COMMANDS\n'
  printf 'Every command takes the options \\fB\\-\\-settings\\fR, \\fB\\-\\-appdir\\fR, \\fB\\-q\\fR and \\fB\\-v\\fR, before or after its name.\n'
  for c in $commands; do
    printf '.SS %s\n' "$c"
    text=$("$elx" "$c" --help)
    printf '%s\n' "$text" | sed '/^Global options:$/,$d' | verbatim
  done
  cat <<'MAN'
.SH ENVIRONMENT
.TP
.B ELUTRIX_APPDIR
The application directory (the export/import definitions, the folders of the options) when
\fB\-\-appdir\fR is not given.
.TP
.B XDG_DATA_HOME
Without either, the application directory is \fI$XDG_DATA_HOME/elutrix\fR
(\fI~/.local/share/elutrix\fR when it is not set). elx never writes beside its executable.
.TP
.B VXNET_SOCKET
The socket of the driver daemon \fBvxnetd\fR.
.SH EXIT STATUS
0 when the command was done, 1 when it failed (a line "elx: message" on standard error),
2 for a command line that cannot be run (the message, the usage line and where to read more).
MAN
} > "$tmp"
mv "$tmp" "$out"
