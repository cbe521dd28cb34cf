# Shared by the scripts that start and stop the private services of the cluster
# tests. Sourced, not run.
#
# Exit status 77 means "skip": the service cannot be started on this machine,
# and the message on standard error says why. Where the services must run (the
# project's own CI sets MAXNPV_REQUIRE_SERVICES=1), a skip is a failure
# instead. Every wait is bounded.

skip_status=77

skip() {
  if [ "${MAXNPV_REQUIRE_SERVICES:-0}" = 1 ]; then
    echo "error: $* (and MAXNPV_REQUIRE_SERVICES=1 forbids skipping)" >&2
    exit 1
  fi
  echo "skip: $*" >&2
  exit "$skip_status"
}

fail() {
  echo "error: $*" >&2
  exit 1
}

# The first of the given programs that is found, on PATH or in the sbin folders
# (a normal user's PATH often lacks those), printed with its full path.
findprog() {
  local name dir
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      command -v "$name"
      return 0
    fi
    for dir in /usr/sbin /sbin /usr/local/sbin; do
      if [ -x "$dir/$name" ]; then
        echo "$dir/$name"
        return 0
      fi
    done
  done
  return 1
}

# True when some socket listens on TCP port $1 (any address), or one is bound
# to it for any other reason.
portbusy() {
  local hex
  if command -v ss >/dev/null 2>&1; then
    [ -n "$(ss -Htan "sport = :$1" 2>/dev/null)" ]
    return
  fi
  # Without ss: the kernel's own table, the local port in hex after the colon.
  hex=$(printf '%04X' "$1")
  grep -q -E "^ *[0-9]+: [0-9A-F]+:$hex " /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# True when a socket listens on TCP port $1.
listening() {
  [ -n "$(ss -Htln "sport = :$1" 2>/dev/null)" ]
}

# Prints a TCP port that nothing uses, drawn at random above the range that
# system services and a real cluster's daemons are configured on. Ports in $*
# are avoided too (those already chosen for the same service).
freeport() {
  local port tries=0 taken
  while [ $tries -lt 200 ]; do
    tries=$((tries + 1))
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 30000))
    for taken in "$@"; do
      [ "$port" = "$taken" ] && continue 2
    done
    portbusy "$port" && continue
    echo "$port"
    return 0
  done
  return 1
}

# Waits at most $1 seconds, polling every 0.2 s, until the command in "$2..."
# succeeds. Returns its last status.
waitfor() {
  local limit=$1 deadline
  shift
  deadline=$((SECONDS + limit))
  while :; do
    "$@" && return 0
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# True while process $1 runs; a zombie, which only waits for its parent to
# collect it, counts as ended.
alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# The process whose pid stands in file $1, if it is still alive; prints its pid.
pidalive() {
  local pid
  [ -s "$1" ] || return 1
  pid=$(tr -dc 0-9 <"$1")
  [ -n "$pid" ] && alive "$pid" || return 1
  echo "$pid"
}

# Stops the process whose pid stands in file $1 (SIGTERM, then SIGKILL after
# 10 s), with every process below it.
stoppid() {
  local pid
  pid=$(pidalive "$1") || return 0
  endpids "$pid" $(descendants "$pid")
}

# The pids of every process whose environment holds all the entries given:
# "NAME=value" exactly, or "NAME=*" for any value. The scripts tag each daemon
# they start with an entry naming their own folder, and the daemons pass it on
# to what they start, so this finds what a daemon left behind (a job step, a
# session) without matching any program's name. The calling shell and its
# ancestors are never listed.
pidstagged() {
  local envfile pid entry self=" $$ " p=$$ stat
  while [ "$p" -gt 1 ] && read -r stat 2>/dev/null <"/proc/$p/stat"; do
    stat=${stat##*) }
    stat=${stat#* }
    p=${stat%% *}
    self="$self$p "
  done
  for envfile in /proc/[0-9]*/environ; do
    pid=${envfile#/proc/}
    pid=${pid%/environ}
    [[ $self == *" $pid "* ]] && continue
    for entry in "$@"; do
      if [[ $entry == *=\* ]]; then
        grep -qz -- "^${entry%\*}" "$envfile" 2>/dev/null || continue 2
      else
        grep -qzxF -- "$entry" "$envfile" 2>/dev/null || continue 2
      fi
    done
    echo "$pid"
  done
}

# Every process below pid $1 (children, their children, ...), taken from the
# parent pids in /proc.
descendants() {
  local statfile stat pid ppid rest frontier next
  declare -A children=()
  for statfile in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$statfile" || continue
    pid=${stat%% *}
    rest=${stat##*) }    # after the command name, which may hold spaces
    rest=${rest#* }      # skip the state
    ppid=${rest%% *}
    children[$ppid]+=" $pid"
  done
  frontier=$1
  while [ -n "$frontier" ]; do
    next=""
    for pid in $frontier; do
      for rest in ${children[$pid]:-}; do
        echo "$rest"
        next="$next $rest"
      done
    done
    frontier=$next
  done
}

# Ends the given processes: SIGTERM, up to 10 s for them to end, then SIGKILL.
endpids() {
  local left p deadline
  [ $# -eq 0 ] && return 0
  kill -TERM "$@" 2>/dev/null
  deadline=$((SECONDS + 10))
  while :; do
    left=""
    for p in "$@"; do
      alive "$p" && left="$left $p"
    done
    [ -z "$left" ] && return 0
    [ $SECONDS -ge $deadline ] && break
    sleep 0.2
  done
  kill -KILL $left 2>/dev/null
  return 0
}

# Ends every process that pidstagged lists for the same entries.
killtagged() {
  endpids $(pidstagged "$@")
}

# Keeps watch over the service in folder $1, whose stop script is $2: once the
# process that owns it ($3) has ended without stopping it (killed by a time-out,
# say), or after MAXNPV_SERVICE_LIFETIME seconds (default an hour), the watcher
# stops it. It ends by itself as soon as the folder is gone.
startwatch() {
  local dir=$1 down=$2 owner=$3 limit=${MAXNPV_SERVICE_LIFETIME:-3600}
  env -u SLURM_CONF setsid bash -c '
    . "$0"
    dir=$1 down=$2 owner=$3 limit=$4
    while [ -d "$dir" ] && alive "$owner" && [ $SECONDS -lt "$limit" ]; do
      sleep 1
    done
    [ -d "$dir" ] && "$down" "$dir"
  ' "$here/common.sh" "$dir" "$down" "$owner" "$limit" </dev/null >/dev/null 2>&1 &
}

# The last lines of a log file, for an error message.
logtail() {
  [ -f "$1" ] || return 0
  echo "--- last lines of $1:" >&2
  tail -n 20 "$1" >&2
}
