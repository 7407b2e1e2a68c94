#!/usr/bin/env bash
# A real editor's session with vxr lsp: Neovim, headless, with its built-in
# client (neovim_session.lua) over a database of three small files: go to
# definition, references, incoming calls, workspace symbols, and an edit
# saved from the editor that shows in the next answer.
# Usage: neovim_session.sh NVIM VXR SCRIPT.lua
set -euo pipefail
nvim=$1 vxr=$2 script=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/a.c" <<'C'
#include "b.h"
static int helper(int x) { return x + 1; }
int compute(int v)
{
    return helper(v) + twice(v);
}
C
printf 'int twice(int v);\n' >"$dir/b.h"
printf '#include "b.h"\nint twice(int v) { return compute(v) * 2; }\n' >"$dir/b.c"
"$vxr" index --format large -o "$dir/tessaly.vxr" "$dir/a.c" "$dir/b.c" "$dir/b.h" 2>/dev/null
export TESSALY_VXR=$vxr TESSALY_DIR=$dir TESSALY_RESULT=$dir/result
timeout 60 "$nvim" --headless -u NONE -i NONE -n -c "luafile $script" >/dev/null 2>&1 </dev/null || true
if [ "$(head -n1 "$dir/result" 2>/dev/null)" != "OK" ]; then
  echo "neovim session failed:"
  cat "$dir/result" 2>/dev/null || echo "(no result written)"
  exit 1
fi
echo "neovim session: $(tail -n +2 "$dir/result" | tr '\n' ' ')"
