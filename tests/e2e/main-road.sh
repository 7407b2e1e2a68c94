#!/usr/bin/env bash
# The end-to-end run: installs the program from a build tree into a fresh
# prefix and drives the installed tessaly in an X server of its own (Xvfb,
# Qt's xcb plugin) with real keyboard and mouse input, the way a user meets
# it:
#
#   run 1  File New; Add Files on real C and C++ files of Debian's packages,
#          chosen from two directories with the Add button; type to find a
#          token; the reference list and the viewer follow; Return in the
#          reference list adds to the history, and the history brings the
#          places back; Back and Forward (Alt+Left, Alt+Right) return to
#          them; Ctrl+C copies a reference with its path; Ctrl+F finds text
#          in the viewer, F3 the next match, Ctrl+C copies it; Save As; Exit
#          (no save prompt: the database is saved).
#   run 2  started with the saved database on the command line: the same
#          token has the same references; Alt+F1 on an identifier in the
#          viewer opens the help file set up in the profile.
#   run 3  a database of the project's own sources, for the README's
#          screenshot (with line numbers, View > Line Numbers).
#
# The viewer's highlighted line is checked on the screenshots: its band of
# highlight colour must lie on the row where the reference's line belongs
# (line - top line, the top line being line - rows/2, at least 0, at most the
# last page) and be as wide as that line's text. What pixels cannot show is
# checked through files: the saved database (vxr dump, vxr refs) and the
# profile file written at exit.
#
# Usage: [E2E_SCALE=2] main-road.sh BUILD-DIR [--update-docs]
#   E2E_SCALE      the screen scale the program runs at (QT_SCALE_FACTOR;
#                  default 1): at 2 every check above holds at 200%, the
#                  highlight measured in the screen's own pixels
#   --update-docs  also copy run 3's screenshot to docs/screenshot.png (at scale 1)
# Screenshots and logs stay in BUILD-DIR/e2e (BUILD-DIR/e2e-SCALEx at another scale).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: main-road.sh BUILD-DIR [--update-docs]}" && pwd)
update_docs=${2:-}

SCALE=${E2E_SCALE:-1}
OUT="$build/e2e"
[ "$SCALE" = 1 ] || OUT="$build/e2e-${SCALE}x"
WORK="$OUT/work"
SCREEN_W=1280
SCREEN_H=1024
source "$here/lib.sh"

rm -rf "$OUT"
mkdir -p "$WORK"
APP_PID=
cleanup() {
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    stop_xvfb
}
trap cleanup EXIT

# ---- install into a fresh prefix -----------------------------------------------

prefix="$WORK/prefix"
step "installing into $prefix"
cmake --install "$build" --prefix "$prefix" >"$OUT/install.log" 2>&1 || die "cmake --install failed"
for f in bin/tessaly bin/vxr share/applications/tessaly.desktop share/mime/packages/tessaly.xml \
         share/icons/hicolor/48x48/apps/tessaly.png share/man/man1/vxr.1 share/man/man1/tessaly.1; do
    [ -s "$prefix/$f" ] || die "the install has no $f"
done
[ -x "$prefix/bin/tessaly" ] && [ -x "$prefix/bin/vxr" ] || die "the installed programs are not executable"
[ "$(readlink "$prefix/bin/vxr-cscope")" = vxr ] || die "the install has no vxr-cscope link to vxr"
exec_line=$(grep '^Exec=' "$prefix/share/applications/tessaly.desktop")
[ "${exec_line#Exec=tessaly }" != "$exec_line" ] || die "the desktop entry does not start tessaly: $exec_line"
mime=$(sed -n 's/^MimeType=\([^;]*\);*$/\1/p' "$prefix/share/applications/tessaly.desktop")
grep -q "mime-type type=\"$mime\"" "$prefix/share/mime/packages/tessaly.xml" ||
    die "the desktop entry's MIME type $mime is not the one installed"
grep -q '<glob pattern="\*\.vxr"/>' "$prefix/share/mime/packages/tessaly.xml" || die "the MIME type does not claim *.vxr"
VXR="$prefix/bin/vxr"
TESSALY="$prefix/bin/tessaly"

# ---- the corpus, the help file, the profile ---------------------------------------

# Real files of Debian's packages (libc6-dev, googletest), copied into two
# directories so that "select all" in each means exactly these files.
corpus="$WORK/corpus"
sys_dir=$(dirname "$(ls /usr/include/*/sys/epoll.h | head -n 1)")
gtest_dir=/usr/src/googletest/googletest/src
mkdir -p "$corpus/sys" "$corpus/gtest"
cp "$sys_dir"/{epoll,eventfd,signalfd,timerfd}.h "$corpus/sys/" || die "libc6-dev's headers are missing"
cp "$gtest_dir"/{gtest-filepath,gtest-test-part,gtest-typed-test}.cc "$corpus/gtest/" ||
    die "googletest's sources are missing"

qhelpgenerator=/usr/lib/qt6/libexec/qhelpgenerator
help_file="$WORK/help/e2e-help.qch"
mkdir -p "$WORK/help"
"$qhelpgenerator" "$here/help/e2e-help.qhp" -o "$help_file" >"$OUT/qhelpgenerator.log" 2>&1 ||
    die "qhelpgenerator could not build the help fixture"

config="$WORK/config"
runtime="$WORK/runtime"
profile="$config/tessaly/tessaly.ini"
mkdir -p "$config/tessaly" "$runtime" "$WORK/cwd"
chmod 700 "$runtime"
cat >"$profile" <<EOF
[Help File]
Current Index=0
Max File=1
Help FileName0=$help_file
EOF

# The database Add Files must build: the chosen list is sorted without regard
# to case, and the files are scanned in that order.
mapfile -t chosen < <(printf '%s\n' "$corpus"/sys/*.h "$corpus"/gtest/*.cc | LC_ALL=C sort -f)
"$VXR" index -o "$WORK/expected.vxr" "${chosen[@]}" >"$OUT/vxr-index.log" 2>&1 ||
    die "vxr index of the corpus failed"

# ---- the program ------------------------------------------------------------------

# launch LOG [ARGS...]: starts the installed program with a fresh environment
# of its own; the working directory is empty, so Add Files starts there with
# an empty file list.
launch() {
    local log=$1
    shift
    local scale=(-u QT_SCALE_FACTOR)
    [ "$SCALE" = 1 ] || scale=(QT_SCALE_FACTOR="$SCALE")
    (cd "$WORK/cwd" && exec env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE \
        -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR -u SESSION_MANAGER "${scale[@]}" \
        QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$runtime" \
        "$TESSALY" "$@" >"$OUT/$log" 2>&1) &
    APP_PID=$!
}

app_gone() { ! kill -0 "$APP_PID" 2>/dev/null; }

# Waits for the program to end; fails when it does not or ends with an error.
wait_exit() {
    wait_until "tessaly to exit" app_gone
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || die "tessaly exited with status $status"
}

# The main window: made as large as the screen allows (there is no window
# manager to maximise it), its id in MAIN.
MAIN=
take_main_window() {
    MAIN=$(wait_window "^Tessaly - $1")
    xdotool windowmove --sync "$MAIN" 0 0
    xdotool windowsize --sync "$MAIN" "$SCREEN_W" $((SCREEN_H - 24))
    wait_until "the main window to take its size" window_has_size "$MAIN" "$SCREEN_W" $((SCREEN_H - 24))
}

# Qt adds the application's name to every window title: "TITLE — Tessaly".
title_of() { echo "^$1( — Tessaly)?\$"; }

# The visible windows of the program other than the main window (menus,
# dialogs, the help window), one id a line. A menu is an override-redirect
# window of the program's class; xdotool does not find it by name.
others() {
    xdotool search --onlyvisible --class '^tessaly$' 2>/dev/null | grep -vx "$MAIN" | sort || true
}
others_changed_from() { local now; now=$(others); [ -n "$now" ] && [ "$now" != "$1" ]; }

# menu KEY...: opens a menu with the first key (Alt+letter) and goes on with
# the others, each once the menu it is meant for is on the screen.
menu() {
    local shown
    shown=$(others)
    keys "$MAIN" "$1"
    shift
    for key in "$@"; do
        wait_until "a menu to open" others_changed_from "$shown"
        shown=$(others)
        keys "$MAIN" "$key"
    done
}

# ---- the layout of the child window -------------------------------------------------

# Sets VIEW_TOP VIEW_BOTTOM VIEW_LEFT: the viewer's text area (white, above
# the lists), found on a screenshot as the rows with white between 70% and 90%
# of the screen's width (long lines are not cut, so no single column is free
# of text), once two screenshots in a row agree (the window may still be
# drawing its new size).
VIEW_RUN=""
viewer_found() {
    local previous=$VIEW_RUN
    VIEW_FILE=$(probe)
    VIEW_RUN=$(white_rows "$VIEW_FILE" $((SCREEN_W * 7 / 10)) $((SCREEN_W * 9 / 10)) 0 $((SCREEN_H - 1)) $((SCREEN_H / 3)))
    [ -n "$VIEW_RUN" ] && [ "$VIEW_RUN" = "$previous" ]
}
measure_viewer() {
    VIEW_RUN=""
    wait_until "the viewer to be drawn" viewer_found
    read -r VIEW_TOP VIEW_BOTTOM <<<"$VIEW_RUN"
    # The left edge is the same in every run (the window has the same size);
    # it is measured in run 1 on the empty viewer, in the middle, away from
    # the caret in the top left cell.
    [ -z "${VIEW_LEFT:-}" ] || return 0
    VIEW_LEFT=$(pixels "$VIEW_FILE" 0 $(((VIEW_TOP + VIEW_BOTTOM) / 2)) $((SCREEN_W / 2)) 1 |
        awk '$3 == "FFFFFF" && !x { x = 1; print $1 }')
    [ -n "$VIEW_LEFT" ] || die "the viewer's left edge was not found"
}

# Sets LIST_TOP LIST_BOTTOM, the list row, and HIST_X, the history pane's
# middle column, while the lists are still empty (all white).
measure_lists() {
    local file run
    file=$(probe)
    run=$(white_run "$file" $((SCREEN_W / 6)) $((VIEW_BOTTOM + 1)) $((SCREEN_H - 1)) 40)
    [ -n "$run" ] || die "no token list found below the viewer"
    read -r LIST_TOP LIST_BOTTOM <<<"$run"
    HIST_X=$((SCREEN_W * 5 / 6))
}

# Non-white pixels in the middle third of the history pane.
history_ink() {
    non_white "$(probe)" $((HIST_X - SCREEN_W / 18)) "$LIST_TOP" $((SCREEN_W / 9)) $((LIST_BOTTOM - LIST_TOP))
}

# ---- the viewer's highlighted line ----------------------------------------------------

# The highlight colour of Qt's default palette on X11 (Fusion style).
HIGHLIGHT=${E2E_HIGHLIGHT:-308CC6}
CHAR_W=0

# Prints "TOP BOTTOM WIDTH" of the highlight band in the viewer, or nothing.
highlight_band() {
    colour_rows "$(probe)" "$VIEW_LEFT" "$VIEW_TOP" $((SCREEN_W * 9 / 10 - VIEW_LEFT)) \
        $((VIEW_BOTTOM - VIEW_TOP)) "$HIGHLIGHT"
}

# ref_field DB TOKEN N FIELD: of the token's N-th reference (from 0) in
# "vxr refs": path (the full path) or line (from 0).
ref_field() {
    "$VXR" refs "$1" "$2" | awk -v n="$3" -v f="$4" 'NR == n + 1 { print (f == "path" ? $NF : $3 - 1) }'
}

# shown_line PATH LINE: the line as the viewer draws it: whole, tabs to
# stops of 8 columns.
shown_line() { sed -n "$(($2 + 1))p" "$1" | tr -d '\r' | expand -t 8; }
# line_width PATH LINE: its cells.
line_width() { shown_line "$1" "$2" | awk '{ print length($0) }'; }

# line_count PATH: the viewer's number of lines (line starts + 1).
line_count() { echo $(($(wc -l <"$1") + 1)); }

# The band must be where it belongs and as wide as the line, on two
# screenshots in a row (a screenshot may catch a paint half done).
BAND=""
band_matches() {
    local previous=$BAND btop bbottom bwidth
    BAND=$(highlight_band)
    [ -n "$BAND" ] && [ "$BAND" = "$previous" ] || return 1
    read -r btop bbottom bwidth <<<"$BAND"
    [ "$btop" -eq "$WANT_TOP" ] || return 1
    if [ "$CHAR_W" -eq 0 ]; then
        # The first band gives the cell width: a whole number of cells.
        [ $((bwidth % WANT_CELLS)) -eq 0 ] || return 1
    else
        [ "$bwidth" -eq $((WANT_CELLS * CHAR_W)) ] || return 1
    fi
}

# expect_highlight DB TOKEN N LABEL: the viewer must show the token's N-th
# reference with that line highlighted; saves the screenshot as LABEL.
expect_highlight() {
    local db=$1 token=$2 n=$3 label=$4 path line
    path=$(ref_field "$db" "$token" "$n" path)
    line=$(ref_field "$db" "$token" "$n" line)
    [ -n "$path" ] && [ -n "$line" ] || die "$token has no reference $n in $db"
    WANT_CELLS=$(line_width "$path" "$line")
    [ "$WANT_CELLS" -gt 0 ] || die "line $((line + 1)) of $path is empty: no highlight to see"

    # The line height is the band's height, known after the first band.
    if [ -z "${LINE_H:-}" ]; then
        wait_until "a highlighted line in the viewer ($label)" eval '[ -n "$(highlight_band)" ]'
        read -r btop bbottom bwidth <<<"$(highlight_band)"
        LINE_H=$((bbottom - btop))
        [ "$LINE_H" -gt 4 ] || die "the highlight band is $LINE_H pixels high"
    fi
    local rows=$(((VIEW_BOTTOM - VIEW_TOP) / LINE_H))
    local page=$(((VIEW_BOTTOM - VIEW_TOP) / LINE_H + 1))
    local lines want_top_line
    lines=$(line_count "$path")
    want_top_line=$((line < rows / 2 ? 0 : line - rows / 2))
    local last_top=$((lines - page + 1))
    [ "$want_top_line" -le "$last_top" ] || want_top_line=$last_top
    [ "$want_top_line" -ge 0 ] || want_top_line=0
    WANT_TOP=$((VIEW_TOP + (line - want_top_line) * LINE_H))

    local deadline=$((SECONDS + E2E_TIMEOUT))
    BAND=""
    until band_matches; do
        if [ $SECONDS -ge $deadline ]; then
            shot "$label" >/dev/null
            die "$label: expected ${path##*/} line $((line + 1)) highlighted at y $WANT_TOP" \
                "($WANT_CELLS cells of ${CHAR_W/#0/some} pixels), saw band \"${BAND:-none}\" (top bottom width)"
        fi
        sleep "$E2E_POLL"
    done
    if [ "$CHAR_W" -eq 0 ]; then
        read -r btop bbottom bwidth <<<"$BAND"
        CHAR_W=$((bwidth / WANT_CELLS))
    fi
    HL_LINE=$line HL_PATH=$path
    step "  $label: ${path##*/} line $((line + 1)) highlighted on row $(((WANT_TOP - VIEW_TOP) / LINE_H))"
    shot "$label" >/dev/null
}

# ---- the Add Files dialog ---------------------------------------------------------------

# Its controls sit at fixed places in dialog units (265 x 183 for the whole
# dialog); dlg_point X Y sets PX PY to the screen pixel of a dialog-unit point.
DLG=
dlg_point() {
    window_geometry "$DLG"
    PX=$((GEO_X + $1 * GEO_W / 265))
    PY=$((GEO_Y + $2 * GEO_H / 183))
}
dlg_click() { dlg_point "$1" "$2"; click "$DLG" "$PX" "$PY"; }
# Ink in a dialog-unit rectangle (file list, chosen list).
dlg_ink() {
    window_geometry "$DLG"
    non_white "$(probe)" $((GEO_X + ($1 + 2) * GEO_W / 265)) $((GEO_Y + ($2 + 2) * GEO_H / 183)) \
        $((($3 - 4) * GEO_W / 265)) $((($4 - 4) * GEO_H / 183))
}
FILE_LIST="6 32 90 68"
CHOSEN_LIST="6 132 197 43"
ink_above() { [ "$(dlg_ink $1 $2 $3 $4)" -gt "$5" ]; }
ink_at_most() { [ "$(dlg_ink $1 $2 $3 $4)" -le "$5" ]; }

# Types a directory (or a pattern) into the file name box and presses Return.
dlg_enter_name() {
    dlg_click 51 22
    keys "$DLG" ctrl+a
    type_text "$DLG" "$1"
    keys "$DLG" Return
}

# Selects every file the file list shows and presses Add.
dlg_add_all() {
    dlg_click 51 36     # into the file list (the first file)
    keys "$DLG" ctrl+a
    dlg_click 232 140   # Add
}

# ==== run 1: a new database, Add Files, browse, save, exit ===========================

start_xvfb
step "run 1: a new database from files of two directories"
launch tessaly-run1.log
take_main_window "Vexlor1"
keys "$MAIN" ctrl+n
wait_until "File New to open Vexlor2" eval 'window_name "$MAIN" | grep -q "^Tessaly - Vexlor2"'
measure_viewer
measure_lists
[ "$(history_ink)" -eq 0 ] || die "the history of a new database is not empty"
shot "new-database" >/dev/null

menu alt+v Right Right a    # the View menu, then Window, then Vexlor: Add Files
DLG=$(wait_window "$(title_of Open)")
wait_until "the Add Files dialog's file list to be empty" ink_at_most $FILE_LIST 0
dlg_enter_name "$corpus/sys"
wait_until "the file list to show $corpus/sys" ink_above $FILE_LIST 100
dlg_add_all
wait_until "Add to fill the chosen list" ink_above $CHOSEN_LIST 100
first_ink=$(dlg_ink $CHOSEN_LIST)
dlg_enter_name "$corpus/gtest"
wait_until "the file list to show no C or header files of $corpus/gtest" ink_at_most $FILE_LIST 0
dlg_enter_name "*.cc"
wait_until "the *.cc filter to list $corpus/gtest" ink_above $FILE_LIST 100
dlg_add_all
wait_until "Add to grow the chosen list" ink_above $CHOSEN_LIST "$first_ink"
shot "add-files-chosen" >/dev/null
dlg_click 233 13            # OK
wait_window_gone "$(title_of Open)"
wait_until "the token list to fill" eval '[ "$(non_white "$(probe)" 2 "$LIST_TOP" $((SCREEN_W / 3 - 8)) 40)" -gt 0 ]'

# Into the viewer (a click right of any text), then Tab: the token list.
click "$MAIN" $((SCREEN_W * 9 / 10)) $((VIEW_TOP + 4))
keys "$MAIN" Tab
type_text "$MAIN" "_SYS_EPOLL_H"
expect_highlight "$WORK/expected.vxr" _SYS_EPOLL_H 0 "find-token"
keys "$MAIN" Tab                                    # the reference list
keys "$MAIN" Down
expect_highlight "$WORK/expected.vxr" _SYS_EPOLL_H 1 "reference-down"
keys "$MAIN" Return                                 # history entry 0
wait_until "Return to add a history entry" eval '[ "$(history_ink)" -gt 0 ]'

keys "$MAIN" shift+Tab Escape                       # back to the token list, search buffer cleared
type_text "$MAIN" "epoll_event"
expect_highlight "$WORK/expected.vxr" epoll_event 0 "find-second-token"
keys "$MAIN" Tab Down Down
expect_highlight "$WORK/expected.vxr" epoll_event 2 "third-reference"
one_entry=$(history_ink)
keys "$MAIN" Return                                 # history entry 1
wait_until "Return to add a second history entry" eval '[ "$(history_ink)" -gt "$one_entry" ]'
keys "$MAIN" Up Up
expect_highlight "$WORK/expected.vxr" epoll_event 0 "reference-up"

# The history list: a click on its first entry (the keyboard cannot select
# it: the focus makes it current without selecting it, and Home and Down
# then do not select it either).
click "$MAIN" "$HIST_X" $((LIST_TOP + 4))           # entry 0
expect_highlight "$WORK/expected.vxr" _SYS_EPOLL_H 1 "history-entry-1"
keys "$MAIN" Down                                   # entry 1
expect_highlight "$WORK/expected.vxr" epoll_event 2 "history-entry-2"

# Back and Forward (Alt+Left, Alt+Right) over the places shown: the history
# entry before, then this one again.
keys "$MAIN" alt+Left
expect_highlight "$WORK/expected.vxr" _SYS_EPOLL_H 1 "back"
keys "$MAIN" alt+Right
expect_highlight "$WORK/expected.vxr" epoll_event 2 "forward"

# Copy in the reference list: its line with the full path.
keys "$MAIN" shift+Tab Tab                          # the reference list
keys "$MAIN" ctrl+c
copied() { xclip -display "$DISPLAY" -selection clipboard -o 2>/dev/null; }
want_copy="$(ref_field "$WORK/expected.vxr" epoll_event 2 path)"
wait_until "Ctrl+C to copy the reference with its path" eval '[ "$(copied | awk "{ print \$NF }")" = "$want_copy" ]'

# Find (Ctrl+F) in the shown file: the match is selected in the viewer, and
# Ctrl+C there copies it.
keys "$MAIN" ctrl+f
find_dlg=$(wait_window "$(title_of Find)")
type_text "$find_dlg" "epoll_event"
keys "$find_dlg" Return
wait_window_gone "$(title_of Find)"
SELECTION=B3D4FC
wait_until "Find to select a match in the viewer" eval '[ -n "$(colour_rows "$(probe)" "$VIEW_LEFT" "$VIEW_TOP" $((SCREEN_W * 9 / 10 - VIEW_LEFT)) $((VIEW_BOTTOM - VIEW_TOP)) "$SELECTION")" ]'
shot "find" >/dev/null
# The selection is the X PRIMARY selection too: a middle click pastes it elsewhere.
primary() { xclip -display "$DISPLAY" -selection primary -o 2>/dev/null; }
wait_until "the viewer's selection to become the PRIMARY selection" eval '[ "$(primary)" = "epoll_event" ]'
click "$MAIN" $((SCREEN_W * 9 / 10)) $((VIEW_TOP + 4)) # into the viewer: the selection stays until a move
keys "$MAIN" F3 ctrl+c
wait_until "Ctrl+C in the viewer to copy the match" eval '[ "$(copied)" = "epoll_event" ]'

db="$WORK/road.vxr"
step "run 1: Save As $db"
menu alt+f a                                        # File, Save As
save_dlg=$(wait_window "$(title_of "Save As")")
keys "$save_dlg" ctrl+a
type_text "$save_dlg" "$db"
keys "$save_dlg" Return
wait_window_gone "$(title_of "Save As")"
wait_until "the database to be written" test -s "$db"
wait_until "the title to name the saved database" eval 'window_name "$MAIN" | grep -q "^Tessaly - road.vxr"'
shot "saved" >/dev/null

step "run 1: Exit"
menu alt+f x
# The database is saved and Vexlor1 was never changed: no save prompt may
# keep the program from ending.
deadline=$((SECONDS + E2E_TIMEOUT))
until app_gone; do
    if [ $SECONDS -ge $deadline ]; then
        [ -z "$(others)" ] || die "Exit left a window of the program open (a save prompt?)"
        die "tessaly did not exit"
    fi
    sleep "$E2E_POLL"
done
wait_exit

# ---- what run 1 left in files ----------------------------------------------------------

"$VXR" dump "$db" >"$OUT/road-dump.txt" || die "vxr dump cannot read the saved database"
saved_files=$(sed -n 's/^file [0-9]*: //p' "$OUT/road-dump.txt")
[ "$saved_files" = "$(printf '%s\n' "${chosen[@]}")" ] ||
    die "the saved database holds other files than those chosen, or in another order: $saved_files"
for token in _SYS_EPOLL_H epoll_event epoll_wait; do
    [ "$("$VXR" refs "$db" $token)" = "$("$VXR" refs "$WORK/expected.vxr" $token)" ] ||
        die "the references of $token differ from those vxr index records"
done
[ "$("$VXR" tokens "$db")" = "$("$VXR" tokens "$WORK/expected.vxr")" ] ||
    die "the token list of the saved database differs from vxr index's"

ini_value() { awk -v s="[$1]" -v k="$2" -F= '$0 == s { in_s = 1; next } /^\[/ { in_s = 0 } in_s && $1 == k { print substr($0, length(k) + 2) }' "$profile"; }
[ "$(ini_value "Recent File List" File1)" = "$db" ] || die "the recent-file list does not start with $db"
[ "$(ini_value "Help File" "Help FileName0")" = "$help_file" ] || die "the help file list was not kept at exit"

# ==== run 2: the saved database from the command line; help ============================

step "run 2: tessaly $db"
launch tessaly-run2.log "$db"
take_main_window "road.vxr"
measure_viewer
click "$MAIN" $((SCREEN_W * 9 / 10)) $((VIEW_TOP + 4))
keys "$MAIN" Tab
type_text "$MAIN" "epoll_event"
expect_highlight "$db" epoll_event 0 "reopened-find-token"
keys "$MAIN" Tab Down Down
expect_highlight "$db" epoll_event 2 "reopened-third-reference"

# The highlighted line is "extern int epoll_wait (...": a click on the word
# puts the caret there; Alt+F1 looks it up in the help file.
column=$(shown_line "$HL_PATH" "$HL_LINE" | awk '{ print index($0, "epoll_wait") - 1 }')
[ "$column" -ge 0 ] || die "epoll_wait is not on line $((HL_LINE + 1)) of $HL_PATH"
click "$MAIN" $((VIEW_LEFT + column * CHAR_W + CHAR_W / 2)) $((WANT_TOP + LINE_H / 2))
keys "$MAIN" alt+F1
help_win=$(wait_window "^Help - e2e-help.qch")
wait_until "the help page to be drawn" eval 'window_geometry "$help_win"; [ "$(non_white "$(probe)" $((GEO_X + GEO_W / 2)) $((GEO_Y + 10)) $((GEO_W / 3)) 60)" -gt 50 ]'
shot "help-on-epoll_wait" >/dev/null

menu alt+f x
wait_exit
[ "$(ini_value "Recent File List" File1)" = "$db" ] || die "the recent-file list lost $db in run 2"

# ==== run 3: the project's own sources, for the README ==================================

step "run 3: a database of the project's own sources"
find "$top" \( -path "$top/build*" -o -path "$top/.git" \) -prune -o -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort >"$WORK/own-files.txt"
status=0
"$VXR" index -o "$WORK/tessaly.vxr" --files-from "$WORK/own-files.txt" >"$OUT/own-index.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || die "vxr index of the project's sources failed ($status)"
launch tessaly-run3.log "$WORK/tessaly.vxr"
take_main_window "tessaly.vxr"
measure_viewer
menu alt+v l    # View, Line Numbers: the gutter for the screenshot (left of the text, so the rows stay)
click "$MAIN" $((SCREEN_W * 9 / 10)) $((VIEW_TOP + 4))
keys "$MAIN" Tab
type_text "$MAIN" "AddToHistory"
expect_highlight "$WORK/tessaly.vxr" AddToHistory 0 "own-sources"
keys "$MAIN" Tab Down Down Return
expect_highlight "$WORK/tessaly.vxr" AddToHistory 2 "readme"
readme_shot=$(ls "$OUT"/*-readme.png)
if [ "$update_docs" = "--update-docs" ] && [ "$SCALE" = 1 ]; then
    mkdir -p "$top/docs"
    convert "$readme_shot" -crop "${SCREEN_W}x$((SCREEN_H - 24))+0+0" +repage "$top/docs/screenshot.png"
    step "copied $readme_shot to docs/screenshot.png"
fi
menu alt+f x
wait_exit

step "passed at scale $SCALE; screenshots in $OUT"
