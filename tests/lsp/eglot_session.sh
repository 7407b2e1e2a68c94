#!/usr/bin/env bash
# A real editor's session with vxr lsp: Emacs in batch mode with eglot
# (eglot_session.el): definitions and references through xref, incoming
# calls, workspace symbols, and an edit saved from the editor that shows in
# the next answer.
# Usage: eglot_session.sh EMACS VXR SCRIPT.el
set -euo pipefail
emacs=$1 vxr=$2 script=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '#include "b.h"\nint compute(int v)\n{\n    return twice(v);\n}\n' >"$dir/a.c"
printf 'int twice(int v);\n' >"$dir/b.h"
printf '#include "b.h"\nint twice(int v) { return compute(v) * 2; }\n' >"$dir/b.c"
git -C "$dir" init -q . # a project root for eglot
"$vxr" index --format large -o "$dir/tessaly.vxr" "$dir/a.c" "$dir/b.c" "$dir/b.h" 2>/dev/null
export TESSALY_VXR=$vxr TESSALY_DIR=$dir HOME=$dir
if ! out=$(timeout 90 "$emacs" --batch -l "$script" 2>&1); then
  echo "eglot session failed:"
  echo "$out" | grep -v '^Loading' | tail -n 20
  exit 1
fi
echo "$out" | grep '^seen:'
