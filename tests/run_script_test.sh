#!/bin/sh
# scripts/run as root: on a folder that belongs to another user (nobody) the
# program runs as that user, so the catalogue it creates is nobody's, even
# though nobody cannot reach the clone or the folder's parent; a line says
# so, the program shows in ps as survey-maint, and its copy goes; a folder
# that does not exist is created, and there the program runs as root. A
# command named after the folder (restore) runs as the folder's owner.
# Run by a user who cannot write the clone's build folder, it builds under
# that user's cache folder. Standard output holds the program's screens alone. Needs root: skipped
# (status 77) otherwise.
#   tests/run_script_test.sh <clone>
set -u
clone=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/run switches users only as root: skipped"
  exit 77
fi

work=$(mktemp -d)  # mode 0700: out of nobody's reach
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

# run <folder> <user the catalogue must belong to>
run() {
  if ! printf '1\n3\n2\n' | "$clone/scripts/run" "$1" >"$work/out" \
      2>"$work/err"; then
    fail "scripts/run $1 failed:"
    cat "$work/err" >&2
    return
  fi
  first=$(head -n 1 "$work/out")
  [ "$first" = "Welcome to the Survey Door Maintenaince Program" ] ||
    fail "scripts/run $1: the output starts with '$first', not the menu"
  grep -qx '<1> Edit a survey or Description' "$work/out" ||
    fail "scripts/run $1: the survey list was not shown"
  owner=$(stat -c %U "$1/SURVEY.DAT" 2>/dev/null)
  [ "$owner" = "$2" ] ||
    fail "scripts/run $1: SURVEY.DAT belongs to '$owner', not $2"
}

mkdir "$work/board"
chown nobody "$work/board"
run "$work/board" nobody
grep -qx "Starting survey-maint in $work/board as nobody, who owns it" \
  "$work/err" || fail "scripts/run: no line says as whom it runs"
run "$work/new/board" root

# A command after the folder runs as the folder's owner too: root's own
# restore there is refused, and names the way that scripts/run takes.
printf ' 1 \r\nOld, 1\r\nYes,0\r\nOther ...,0\r\n' >"$work/board/SURVEY01.QST"
chown nobody "$work/board/SURVEY01.QST"
printf '1\n1\n1\nTyped over\n\n\ny\nc\nNew\nYes\n\n\n\n2\n' |
  "$clone/scripts/run" "$work/board" >/dev/null 2>"$work/err" ||
  fail "scripts/run $work/board: the questions were not replaced"
(cd "$work/board" && "$clone/build-release/survey-maint" restore) \
  >/dev/null 2>"$work/err" && fail "root's restore in nobody's folder ran"
grep -q "^Cannot restore as root in $work/board, which belongs to nobody: .*scripts/run $work/board restore 1 from a clone; nothing restored\$" \
  "$work/err" || fail "root's restore was not refused with its line: $(cat "$work/err")"
if ! "$clone/scripts/run" "$work/board" restore 1 >"$work/out" 2>"$work/err"; then
  fail "scripts/run $work/board restore 1 failed: $(cat "$work/err")"
fi
grep -qx "Snapshot 1 is restored; survey-maint restore 2 puts back what was there" \
  "$work/out" || fail "scripts/run restore 1: $(cat "$work/out")"
[ "$(stat -c %U "$work/board/SNAPSHOT/00000002.SNP")" = nobody ] ||
  fail "scripts/run restore 1: its snapshot is not nobody's"

# The operator, not root, on root's clone: the clone's build-release/ is
# root's, so the program is built under the operator's cache folder
# ($XDG_CACHE_HOME, else ~/.cache), and a line says where.
shared=$(mktemp -d)
chmod 0755 "$shared"
trap 'rm -rf "$work" "$shared"' EXIT
mkdir "$shared/clone" "$shared/home" "$shared/board"
(cd "$clone" && tar --exclude='./build*' --exclude=./.git -cf - .) |
  tar -C "$shared/clone" -xf -
mkdir "$shared/clone/build-release"
chmod -R a+rX "$shared/clone"
chown nobody "$shared/home" "$shared/board"
for cache in home xdg; do
  if [ "$cache" = xdg ]; then
    mkdir "$shared/xdg" && chown nobody "$shared/xdg"
    where=$shared/xdg/survey-maint/build-release
    set -- XDG_CACHE_HOME="$shared/xdg"
  else
    where=$shared/home/.cache/survey-maint/build-release
    set -- -u XDG_CACHE_HOME
  fi
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env "$@" HOME="$shared/home" CMAKE_BUILD_PARALLEL_LEVEL=8 \
      "$shared/clone/scripts/run" "$shared/board" --version \
      >"$work/out" 2>"$work/err"; then
    fail "scripts/run as nobody on root's clone ($cache) failed: $(tail -n 5 "$work/err")"
  fi
  grep -qx "Building in $where: the clone's build-release cannot be written" \
    "$work/err" || fail "scripts/run as nobody ($cache): no line says where it builds"
  [ -x "$where/survey-maint" ] || fail "scripts/run as nobody ($cache): nothing built in $where"
  grep -q "^survey-maint " "$work/out" ||
    fail "scripts/run as nobody ($cache): the program did not run: $(cat "$work/out")"
done

# While it runs, the program is survey-maint in ps, not a descriptor's path,
# and its copy is gone once it ends.
tmp=$(mktemp -d)
chmod 0755 "$tmp"
trap 'rm -rf "$work" "$tmp"' EXIT
mkfifo "$work/in"
TMPDIR=$tmp "$clone/scripts/run" "$work/board" <"$work/in" >/dev/null 2>&1 &
script=$!
exec 5>"$work/in"
comm= args=
for _ in $(seq 300); do
  child=$(ps -o pid= --ppid "$script" | head -n 1 | tr -d " ")
  if [ -n "$child" ]; then
    comm=$(ps -o comm= -p "$child")
    args=$(ps -o args= -p "$child")
    [ "$comm" = survey-maint ] && break
  fi
  sleep 0.1
done
echo 2 >&5
exec 5>&-
wait "$script" || fail "scripts/run $work/board failed on a FIFO"
[ "$comm $args" = "survey-maint survey-maint" ] ||
  fail "scripts/run: ps shows the program as '$comm' ('$args')"
[ -z "$(ls -A "$tmp")" ] || fail "scripts/run left $(ls -A "$tmp") behind"
exit "$failed"
