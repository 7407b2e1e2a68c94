# Helpers of the end-to-end run: an X server of its own, windows found and
# waited for by name, real input through the XTEST extension, screenshots and
# the few pixel measurements the checks need. Sourced by main-road.sh.
#
# Every wait polls with a deadline; nothing relies on a fixed sleep alone.
# All coordinates are root-window pixels.

E2E_POLL=0.2        # seconds between two looks
E2E_TIMEOUT=${E2E_TIMEOUT:-20} # seconds any single wait may take

# ---- reporting ---------------------------------------------------------------

step() { echo "e2e: $*"; }

# Fails the run: the message, the screenshots kept, the program's output.
die() {
    echo "e2e: FAILED: $*" >&2
    shot "failure" >/dev/null 2>&1 || true
    echo "e2e: screenshots and logs kept in $OUT" >&2
    for log in "$OUT"/*.log; do
        [ -s "$log" ] || continue
        echo "---- $log (last lines)" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# ---- waiting -----------------------------------------------------------------

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || die "timed out after ${E2E_TIMEOUT}s waiting for $what"
        sleep "$E2E_POLL"
    done
}

# ---- the X server --------------------------------------------------------------

# Starts Xvfb on a free display (the server picks it) and exports DISPLAY.
start_xvfb() {
    local fdfile="$WORK/display"
    : >"$fdfile"
    Xvfb -displayfd 7 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -noreset \
        7>"$fdfile" >"$OUT/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until "Xvfb to start" test -s "$fdfile"
    export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
    wait_until "the display $DISPLAY" xdpyinfo >/dev/null 2>&1
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# ---- windows -------------------------------------------------------------------

# The id of the visible window whose name matches the pattern, or nothing.
find_window() {
    local ids
    ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) || true
    echo "${ids%%$'\n'*}"
}

# Waits for a visible window whose name matches the pattern; prints its id.
wait_window() {
    local pattern=$1 id=""
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while :; do
        id=$(find_window "$pattern")
        [ -n "$id" ] && break
        [ $SECONDS -lt $deadline ] || die "no window named \"$pattern\" appeared within ${E2E_TIMEOUT}s"
        sleep "$E2E_POLL"
    done
    echo "$id"
}

no_window() { [ -z "$(find_window "$1")" ]; }

wait_window_gone() {
    wait_until "the window \"$1\" to close" no_window "$1"
}

# Sets GEO_X GEO_Y GEO_W GEO_H to the window's place on the screen.
window_geometry() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    GEO_X=$X GEO_Y=$Y GEO_W=$WIDTH GEO_H=$HEIGHT
}

window_has_size() {
    window_geometry "$1"
    [ "$GEO_W" -eq "$2" ] && [ "$GEO_H" -eq "$3" ]
}

window_name() { xdotool getwindowname "$1"; }

# ---- input ---------------------------------------------------------------------
# Without a window manager the keyboard goes where the X focus is: each input
# first gives the focus to the window it is meant for. Keys and clicks go
# through XTEST, so the program sees them as from a real keyboard and mouse.

focus() { xdotool windowfocus --sync "$1"; }

keys() {
    local win=$1
    shift
    focus "$win"
    xdotool key --delay 40 "$@"
}

type_text() {
    focus "$1"
    xdotool type --delay 40 -- "$2"
}

# click WINDOW X Y: a left click at screen pixel (X, Y).
click() {
    focus "$1"
    xdotool mousemove --sync "$2" "$3"
    xdotool click 1
}

# ---- screenshots and pixels -----------------------------------------------------

SHOT_COUNT=0
# Saves the whole screen as OUT/NN-NAME.png and prints the file's path.
shot() {
    SHOT_COUNT=$((SHOT_COUNT + 1))
    local file
    file=$(printf '%s/%02d-%s.png' "$OUT" "$SHOT_COUNT" "$1")
    import -window root "$file"
    echo "$file"
}

# A screenshot for measuring only (overwritten each time).
probe() {
    import -window root "$WORK/probe.png"
    echo "$WORK/probe.png"
}

# pixels FILE X Y W H: one line per pixel of the rectangle, "x y RRGGBB",
# coordinates relative to the rectangle.
pixels() {
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- |
        awk -F'[,: ]+' 'NR > 1 { split($0, a, "#"); print $1, $2, substr(a[2], 1, 6) }'
}

# white_run FILE X Y0 Y1 MIN: in column X between rows Y0 and Y1, the first run
# of at least MIN white pixels, printed as "TOP BOTTOM" (bottom exclusive).
white_run() {
    # (awk reads to the end: leaving early would break the pipe under pipefail)
    pixels "$1" "$2" "$3" 1 $(($4 - $3)) | awk -v y0="$3" -v min="$5" '
        BEGIN { start = -1 }
        found { next }
        $3 == "FFFFFF" { if (start < 0) start = $2; next }
        { if (start >= 0 && $2 - start >= min) { print y0 + start, y0 + $2; found = 1 } start = -1 }
        END { if (!found && start >= 0 && NR - start >= min) print y0 + start, y0 + NR }'
}

# white_rows FILE X0 X1 Y0 Y1 MIN: between columns X0 and X1 (exclusive) and
# rows Y0 and Y1, the first run of at least MIN rows that each hold a white
# pixel, printed as "TOP BOTTOM" (bottom exclusive). A text line crossing one
# column does not cut the run, as it would in white_run.
white_rows() {
    pixels "$1" "$2" "$4" $(($3 - $2)) $(($5 - $4)) | awk -v y0="$4" -v min="$6" -v h=$(($5 - $4)) '
        $3 == "FFFFFF" { white[$2] = 1 }
        END {
            start = -1
            for (y = 0; y <= h; y++) {
                if (y < h && (y in white)) { if (start < 0) start = y; continue }
                if (start >= 0 && y - start >= min) { print y0 + start, y0 + y; exit }
                start = -1
            }
        }'
}

# colour_rows FILE X Y W H COLOUR: the first contiguous band of rows of the
# rectangle that hold the colour, as "TOP BOTTOM WIDTH" in screen pixels
# (bottom exclusive; WIDTH from the band's leftmost to its rightmost pixel of
# the colour, so text drawn on the colour does not count against it);
# nothing when no pixel has the colour.
colour_rows() {
    pixels "$1" "$2" "$3" "$4" "$5" | awk -v y0="$3" -v c="$6" -v h="$5" '
        $3 == c { hit[$2] = 1; if (!($2 in lo) || $1 < lo[$2]) lo[$2] = $1; if ($1 > hi[$2]) hi[$2] = $1 }
        END {
            top = -1
            for (y = 0; y <= h; y++) {
                if (y in hit) {
                    if (top < 0) { top = y; left = lo[y]; right = hi[y] }
                    if (lo[y] < left) left = lo[y]
                    if (hi[y] > right) right = hi[y]
                } else if (top >= 0) { print y0 + top, y0 + y, right - left + 1; break }
            }
        }'
}

# non_white FILE X Y W H: the number of pixels of the rectangle that are not white.
non_white() {
    pixels "$1" "$2" "$3" "$4" "$5" | awk '$3 != "FFFFFF" { n++ } END { print n + 0 }'
}
