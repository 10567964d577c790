#!/bin/sh
# Installs a build into a temporary DESTDIR, once with the default prefix
# (/usr/local, which the presets keep) and once with --prefix /usr, and
# checks that the program, the man page and the Doc file are where a user
# looks for them: the program executable, the two documents copies of the
# files in the source tree. Then removes what install_manifest.txt lists,
# as the README's removal does, and checks that nothing is left.
#   tests/install_test.sh <cmake> <build folder> <source folder>
set -u
cmake=$1
build=$2
source=$3

work=$(mktemp -d)
manifest="$build/install_manifest.txt"
# The install rewrites the build's manifest: keep the one a real install
# left there, so that its removal still removes what it installed.
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/manifest.kept"; fi
restore() {
  if [ -f "$work/manifest.kept" ]; then
    cp -p "$work/manifest.kept" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap restore EXIT

failed=0
fail() {
  echo "$1" >&2
  failed=1
}

# check <prefix> <install options...>
check() {
  prefix=$1
  shift
  dest="$work/dest$prefix"
  mkdir -p "$dest"
  if ! DESTDIR="$dest" "$cmake" --install "$build" "$@" \
      >"$work/install.log" 2>&1; then
    fail "cmake --install $* failed:"
    cat "$work/install.log" >&2
    return
  fi
  program=$prefix/bin/survey-maint
  if [ ! -f "$dest$program" ]; then
    fail "missing after install $*: $program"
  elif [ ! -x "$dest$program" ]; then
    fail "installed $program is not executable"
  fi
  for pair in "share/man/man1/survey-maint.1 man/survey-maint.1" \
              "share/doc/survey-maint/SURVEY.DOC docs/SURVEY.DOC"; do
    set -- $pair
    if [ ! -f "$dest$prefix/$1" ]; then
      fail "missing after install with prefix $prefix: $prefix/$1"
    elif ! cmp -s "$dest$prefix/$1" "$source/$2"; then
      fail "installed $prefix/$1 differs from $2"
    fi
  done
  # The manifest names the files without DESTDIR.
  sed "s|^|$dest|" "$manifest" | xargs rm -f
  left=$(cd "$dest" && find . -type f)
  if [ -n "$left" ]; then
    fail "left after removing the manifest's files (prefix $prefix): $left"
  fi
}

check /usr/local
check /usr --prefix /usr
exit "$failed"
