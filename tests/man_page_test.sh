#!/bin/sh
# Renders the man page as man(1) would, with every groff warning enabled,
# and fails when groff prints anything on stderr or the page comes out
# empty.
#   tests/man_page_test.sh man/survey-maint.1
set -u
page=$1

if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed (Debian package groff-base)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

groff -man -Tutf8 -ww "$page" >"$work/page" 2>"$work/warnings"
status=$?
if [ "$status" -ne 0 ] || [ -s "$work/warnings" ]; then
  echo "groff -man -Tutf8 -ww $page: exit status $status" >&2
  cat "$work/warnings" >&2
  exit 1
fi
if [ ! -s "$work/page" ]; then
  echo "$page renders as an empty page" >&2
  exit 1
fi
