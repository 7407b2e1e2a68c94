# Prepends the "do not edit" line to a generated file: cmake -DIN=... -DOUT=... -DFROM=... -P
file(READ "${IN}" body)
file(WRITE "${OUT}" "// generated from ${FROM} by re2c — do not edit\n${body}")
file(REMOVE "${IN}")
