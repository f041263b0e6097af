#!/usr/bin/env bash
# The tool's output files are replaced as the window's exports are: a write that fails (a full
# disk, here a file-size limit of zero; a missing folder) keeps the old file, leaves no temporary
# file and names the system's reason; through a link (a dangling one too) the file it points to is
# replaced and the link stays; a pipe or a folder is refused at once, left as it was.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "outputs.sh: $*" >&2; exit 1; }

printf -- '---\ntitle: Short\n---\n\n# Chapter One\n\nA short text.\n' > "$dir/book.md"
# write KIND PATH: the command of KIND writing PATH (epub-documents writes PATH as its title page).
write() {
  case "$1" in
    pdf) "$tool" typeset "$dir/book.md" --pdf "$2" ;;
    epub) "$tool" epub "$dir/book.md" --out "$2" ;;
    docs) "$tool" epub-documents "$dir/book.md" --out "${2%/text/titlepage.xhtml}" ;;
  esac
}
# The first bytes each kind's file begins with.
magic() { case "$1" in pdf) echo '%PDF' ;; epub) echo 'PK' ;; docs) echo '<?xml' ;; esac; }

for kind in pdf epub docs; do
  mkdir -p "$dir/$kind/text"
  target="$dir/$kind/text/titlepage.xhtml"
  printf 'the old file\n' > "$target"

  # A write that fails keeps the old file and says why.
  status=0
  err="$( (ulimit -f 0; trap '' XFSZ; write "$kind" "$target") 2>&1 >/dev/null)" || status=$?
  [ "$status" -eq 1 ] || fail "$kind, no room: status $status ($err)"
  [ "$err" = "cannot write $target: File too large (os error 27)" ] || fail "$kind, no room: $err"
  [ "$(cat "$target")" = "the old file" ] || fail "$kind, no room: the old file was lost"
  [ ! -e "$target.saving" ] || fail "$kind, no room: the temporary file stayed"

  # A missing folder (for the documents, a file where their folder should be).
  if [ "$kind" = docs ]; then
    : > "$dir/blocked"
    missing="$dir/blocked/text/titlepage.xhtml" reason="Not a directory (os error 20)"
  else
    missing="$dir/none/book.$kind" reason="No such file or directory (os error 2)"
  fi
  status=0
  err="$(write "$kind" "$missing" 2>&1 >/dev/null)" || status=$?
  [ "$status" -eq 1 ] && [ "$err" = "cannot write $missing: $reason" ] || fail "$kind, no folder: $status $err"

  # Through a link: the file it names is replaced, the link stays.
  mv "$target" "$dir/$kind/real"
  ln -s ../real "$target"
  write "$kind" "$target" > /dev/null
  [ -L "$target" ] || fail "$kind: the link was replaced"
  head -c 5 "$dir/$kind/real" | grep -q "^$(magic "$kind")" || fail "$kind: the linked file was not written"

  # A dangling link: the file it names is made, the link stays.
  rm "$dir/$kind/real"
  write "$kind" "$target" > /dev/null
  [ -L "$target" ] || fail "$kind: the dangling link was replaced"
  head -c 5 "$dir/$kind/real" | grep -q "^$(magic "$kind")" || fail "$kind: the named file was not made"

  # A pipe (with no reader: a write would wait for ever) and a folder are refused, untouched.
  for made in "mkfifo -p not a regular file" "mkdir -d Is a directory (os error 21)"; do
    read -r make is reason <<< "$made"
    rm -rf "$target"
    "$make" "$target"
    status=0
    err="$(write "$kind" "$target" 2>&1 >/dev/null)" || status=$?
    [ "$status" -eq 1 ] && [ "$err" = "cannot write $target: $reason" ] || fail "$kind, $make: $status $err"
    test "$is" "$target" || fail "$kind: what $make made was replaced"
  done
done
echo ok
