#!/bin/sh
# massiv.exe under wine, typed at through its terminal as `make run-win32`
# uses it (scripts/run-win32): the keys reach the program as the terminal's
# bytes, read by wine's console, not as console events a driver injects. The
# ten numbers of the example and one key must answer every prompt and end the
# program with status 0. Three of them come with keys around them that
# wine's console reports in its own way and that must not change what the
# next key means: Home as tmux sends it, Esc, and Alt with a letter outside
# ASCII; a key lost or taken as another one leaves no number (106). Text
# already on the terminal (the build's) is cleared before the program starts.
#   typed-at-terminal.sh PROGRAM.exe
set -u
program=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
"$root/scripts/wine-prefix" || exit 1

work=$(mktemp -d /tmp/massiv-typed-XXXXXX)
pid=
# A failed check must not leave the program waiting under wine.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; exec 3>&-; rm -rf "$work"' EXIT
# The terminal's input must not end: script would send end-of-file, which
# wine turns into a key press.
mkfifo "$work/keys"
exec 3<>"$work/keys"

script -qfec "stty rows 25 cols 80 && echo 'text of the build' && exec '$root/scripts/run-win32' '$program'" \
  "$work/screen" <&3 >/dev/null 2>&1 &
pid=$!

# Waits until the terminal has shown TEXT (at most 30 s).
shown() {
  i=0
  while [ $i -lt 300 ]; do
    grep -q -- "$1" "$work/screen" 2>/dev/null && return 0
    i=$((i + 1))
    sleep 0.1
  done
  echo "not shown: $1"
  tail -c 600 "$work/screen" | cat -v
  return 1
}

# Wine puts the terminal into raw mode only once the program waits for input;
# bytes typed before that would meet the terminal's own line editing (its
# echo, carriage return made line feed). Waits for raw mode (at most 30 s).
terminal=
raw() {
  i=0
  while [ $i -lt 300 ]; do
    if [ -z "$terminal" ]; then
      for child in $(pgrep -P "$pid"); do
        terminal=$(readlink "/proc/$child/fd/0" 2>/dev/null)
        case "$terminal" in /dev/pts/*) break ;; *) terminal= ;; esac
      done
    fi
    [ -n "$terminal" ] && stty -F "$terminal" -a 2>/dev/null | grep -q -- '-icanon' && return 0
    i=$((i + 1))
    sleep 0.1
  done
  echo "the terminal never went into raw mode"
  return 1
}

k=1
for number in 5 -3 12 0 7 100 -32768 32767 8 1; do
  shown "Vvedi $k element :>" || exit 1
  raw || exit 1
  case $number in
    # Home as ESC [ 1 ~: wine gives it neither a key nor a character.
    -3) printf -- '-\033[1~3\r' >&3 ;;
    # A lone Esc (wine takes it as Esc once no more bytes follow): it erases the x.
    100) printf 'x\033' >&3; sleep 1; printf '100\r' >&3 ;;
    # Alt+ö types the letter; Home, and the 8 overwrites it.
    8) printf '\033\303\266\033[H8\r' >&3 ;;
    *) printf '%s\r' "$number" >&3 ;;
  esac
  k=$((k + 1))
done
shown "Konechiy massiv:" || exit 1
raw || exit 1
printf 'x' >&3

i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do i=$((i + 1)); sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running after the final key"; exit 1
fi
wait "$pid"
status=$?
pid=
if grep -q "Runtime error" "$work/screen"; then
  echo "unexpected report:"; cat -v "$work/screen"; exit 1
fi
[ "$status" -eq 0 ] || { echo "exit status $status, expected 0"; exit 1; }
# The terminal is cleared (ESC [ 2 J) after the text on it and before the
# first prompt: wine's console itself draws only the cells that change.
cleared=$(LC_ALL=C awk 'BEGIN { RS = "\001" } {
  text = index($0, "text of the build"); clear = index($0, "\033[2J"); prompt = index($0, "Vvedi 1")
  print (text > 0 && clear > text && prompt > clear) ? "yes" : "no" }' "$work/screen")
[ "$cleared" = yes ] || { echo "the terminal was not cleared before the program started"; exit 1; }
echo "the dialogue typed at the terminal ended with status 0"
