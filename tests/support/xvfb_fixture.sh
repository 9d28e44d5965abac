#!/bin/sh
# Starts or stops the private X server the window tests of one ctest run share.
#   xvfb_fixture.sh start DIR   starts Xvfb on a free display it picks itself
#                               (-displayfd) and writes the number to DIR/display
#   xvfb_fixture.sh stop DIR    ends that server
# -noreset: an X server resets when its last client leaves, and a test
# connecting during the reset fails to start its toolkit.
set -u
action=$1 dir=$2
case "$action" in
start)
  mkdir -p "$dir" || exit 1
  rm -f "$dir/display" "$dir/number" "$dir/pid"
  command -v Xvfb >/dev/null || { echo "xvfb_fixture: Xvfb is not installed" >&2; exit 1; }
  # Detached, its output away from ctest's pipes, so this script can end.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$dir/number" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pid"
  i=0
  while [ $i -lt 200 ]; do
    number=$(head -n 1 "$dir/number" 2>/dev/null)
    if [ -n "$number" ]; then
      echo ":$number" >"$dir/display"
      echo "xvfb_fixture: display :$number"
      exit 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
  done
  echo "xvfb_fixture: Xvfb did not start" >&2
  kill "$(cat "$dir/pid")" 2>/dev/null
  exit 1
  ;;
stop)
  [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null
  rm -f "$dir/display" "$dir/number" "$dir/pid"
  exit 0
  ;;
esac
echo "usage: xvfb_fixture.sh start|stop DIR" >&2
exit 2
