#!/bin/sh
# Installs a build into a temporary DESTDIR with the prefix /usr and checks
# that the program, the man page and the Doc file are where a Debian user
# looks for them: the program executable, the two documents copies of the
# files in the source tree.
#   tests/install_test.sh <cmake> <build folder> <source folder>
set -u
cmake=$1
build=$2
source=$3

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

if ! DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr \
    >"$dest/install.log" 2>&1; then
  echo "cmake --install failed:" >&2
  cat "$dest/install.log" >&2
  exit 1
fi

failed=0
missing() {  # missing <installed file>
  echo "missing after install: $1" >&2
  failed=1
}
same() {  # same <installed file> <file it must equal>
  if [ ! -f "$dest$1" ]; then
    missing "$1"
  elif ! cmp -s "$dest$1" "$2"; then
    echo "installed $1 differs from $2" >&2
    failed=1
  fi
}
program=/usr/bin/survey-maint
if [ ! -f "$dest$program" ]; then
  missing "$program"
elif [ ! -x "$dest$program" ]; then
  echo "installed $program is not executable" >&2
  failed=1
fi
same /usr/share/man/man1/survey-maint.1 "$source/man/survey-maint.1"
same /usr/share/doc/survey-maint/SURVEY.DOC "$source/docs/SURVEY.DOC"
if [ "$failed" -ne 0 ]; then
  echo "installed files:" >&2
  (cd "$dest" && find . -type f | sort) >&2
fi
exit "$failed"
