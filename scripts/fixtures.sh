# SPDX-License-Identifier: MIT
# Test fixtures, sourced by scripts/test: a display with a tray host, a
# PulseAudio daemon with a null sink, a D-Bus session with an unlocked
# Secret Service, and a throwaway PostgreSQL cluster. fixtures_start exports
# what the tests need; fixtures_stop ends exactly what it started.

FIXTURE_DIR=""
FIXTURE_PIDS=()
FIXTURE_PG_DATA=""

fixture_log() { printf '[fixtures] %s\n' "$*"; }

fixture_free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$(( (RANDOM % 20000) + 30000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"; return 0
    fi
  done
  return 1
}

fixture_wait() { # fixture_wait SECONDS CMD...
  local limit=$1; shift
  local i
  for i in $(seq 1 $((limit * 20))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  return 1
}

fixture_start_display() {
  local n
  for n in $(seq 90 250); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$FIXTURE_DIR/xvfb.log" 2>&1 &
  FIXTURE_PIDS+=($!)
  export DISPLAY=":$n"
  fixture_wait 10 xdpyinfo || { fixture_log "Xvfb did not start"; return 1; }
  trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 \
    >"$FIXTURE_DIR/trayer.log" 2>&1 &
  FIXTURE_PIDS+=($!)
  fixture_log "display $DISPLAY with trayer"
}

fixture_secrets_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

fixture_start_dbus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
        --address="unix:path=$FIXTURE_DIR/dbus.sock")
  export DBUS_SESSION_BUS_ADDRESS=$(printf '%s\n' "$out" | sed -n 1p)
  FIXTURE_PIDS+=($(printf '%s\n' "$out" | sed -n 2p))
  # A throwaway password: an empty one would not create the login collection.
  # In the foreground, so that its process id is ours to stop.
  printf 'brimbell-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$FIXTURE_DIR/keyring.log" 2>&1 &
  FIXTURE_PIDS+=($!)
  fixture_wait 10 fixture_secrets_owned || fixture_log "secret service did not appear"
  fixture_log "dbus session and secret service"
}

fixture_start_audio() {
  export XDG_RUNTIME_DIR="$FIXTURE_DIR/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  # Without PulseAudio (the tests that run with no sound server) GStreamer
  # falls back to JACK, whose client shares a lock database in /dev/shm
  # across processes: one killed while it held the lock leaves every later
  # client, and so the test, waiting on it for good. The tests' sound goes to
  # the null sink or nowhere, never to JACK.
  export GST_PLUGIN_FEATURE_RANK="jackaudiosink:NONE${GST_PLUGIN_FEATURE_RANK:+,$GST_PLUGIN_FEATURE_RANK}"
  # As root pulseaudio warns that it runs in user mode; that is what we want.
  pulseaudio --start --exit-idle-time=-1 --system=false --disallow-exit \
    --log-target=file:"$FIXTURE_DIR/pulse.log" >/dev/null 2>&1 || true
  if fixture_wait 10 pactl info; then
    pactl load-module module-null-sink sink_name=brimbell_null >/dev/null || true
    pactl set-default-sink brimbell_null >/dev/null || true
    fixture_log "pulseaudio with a null sink"
  else
    fixture_log "pulseaudio did not start"
  fi
}

fixture_start_postgres() {
  local bindir
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -x "$bindir/initdb" ] || { fixture_log "no PostgreSQL server found"; return 0; }
  local port
  port=$(fixture_free_port)
  FIXTURE_PG_DATA="$FIXTURE_DIR/pg"
  mkdir -p "$FIXTURE_PG_DATA"
  local run=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$FIXTURE_DIR" "$FIXTURE_PG_DATA"
    run=(runuser -u postgres --)
  fi
  "${run[@]}" "$bindir/initdb" -D "$FIXTURE_PG_DATA/data" -A trust -U postgres -E UTF8 >"$FIXTURE_DIR/pg-init.log" 2>&1
  "${run[@]}" "$bindir/pg_ctl" -D "$FIXTURE_PG_DATA/data" -l "$FIXTURE_PG_DATA/server.log" -w \
    -o "-p $port -k $FIXTURE_PG_DATA -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
  PG_CTL_RUN=("${run[@]}" "$bindir/pg_ctl" -D "$FIXTURE_PG_DATA/data")
  "$bindir/psql" -h 127.0.0.1 -p "$port" -U postgres -qc 'CREATE DATABASE brimbell_test' >/dev/null
  export BRIMBELL_TEST_PG_URL="postgresql://postgres@127.0.0.1:$port/brimbell_test"
  fixture_log "postgresql on port $port"
}

fixtures_start() {
  FIXTURE_DIR=$(mktemp -d /tmp/brimbell-fixtures.XXXXXX)
  chmod 755 "$FIXTURE_DIR"
  fixture_start_display
  fixture_start_dbus
  fixture_start_audio
  fixture_start_postgres
}

fixtures_stop() {
  set +e
  if [ -n "$FIXTURE_PG_DATA" ] && [ -n "${PG_CTL_RUN+x}" ]; then
    "${PG_CTL_RUN[@]}" -m immediate stop >/dev/null 2>&1
  fi
  if [ -n "${PULSE_RUNTIME_PATH:-}" ]; then pulseaudio --kill >/dev/null 2>&1; fi
  local pid
  for pid in "${FIXTURE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${FIXTURE_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  [ -n "$FIXTURE_DIR" ] && rm -rf "$FIXTURE_DIR"
  FIXTURE_PIDS=()
}
