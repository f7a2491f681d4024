#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers shared by the project's scripts: installing missing Debian packages quietly, configuring the
# build, and the runtime folder the game needs.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages the game needs to build and run.
BUILD_PACKAGES=(g++ cmake ninja-build qt6-base-dev libjpeg62-turbo-dev libxcb1-dev fonts-dejavu-core libwayland-dev qt6-base-private-dev)
# Packages the tests need on top of those. reuse checks every file's license and reads .gitignore
# through git to pass over the build folders; python3-debian reads the Debian copyright file;
# man-db checks the manual page; fuse3 and python3-fusepy make a mount that stops answering.
TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xdotool x11-utils desktop-file-utils
    reuse git python3-debian man-db fuse3 python3-fusepy weston qt6-wayland)
# Packages the benchmarks need on top of the build packages: Google Benchmark, djpeg, their
# reference, and fuse3 and python3-fusepy for the slow share the pictures are loaded from.
BENCH_PACKAGES=(libbenchmark-dev libjpeg-turbo-progs fuse3 python3-fusepy)
# Packages that build and check the Debian package on top of the build packages.
PACKAGE_PACKAGES=(dpkg-dev devscripts desktop-file-utils appstream lintian)

# Where the package manager's own output goes, each script's after the one before; the terminal
# gets one line per step.
SETUP_LOG="$ROOT/setup.log"
# How long apt waits for another package manager to finish, in seconds: on a fresh machine the
# daily upgrades (apt-daily, unattended-upgrades) often hold apt's locks for a few minutes.
APT_LOCK_SECONDS=300
# apt-get's own wait for dpkg's locks, which it takes to install or remove (apt 1.9.11 and later).
APT_LOCK_WAIT=(-o "DPkg::Lock::Timeout=$APT_LOCK_SECONDS")
# The command that installs the missing packages, as it runs and as it is shown to a user who must
# run it as root.
APT_INSTALL=(env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "${APT_LOCK_WAIT[@]}" install -y -q --no-install-recommends)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Whether this user can install packages: as root, or through a sudo that runs commands without
# asking. sudo asks every user it would refuse for a password too, and says the same to both
# without a terminal, so a script that let it ask would end in a refusal for the one and a prompt
# among the steps for the other: both get the commands instead (sudo -v first lets it go on).
can_install() {
    [ "$(id -u)" -ne 0 ] || return 0
    command -v sudo >/dev/null && sudo -n true 2>/dev/null
}

# Commands run when the script ends, however it ends, in the order they were added.
exit_actions=()
run_exit_actions() {
    local action
    for action in "${exit_actions[@]}"; do
        eval "$action" || true
    done
}
at_exit() {
    exit_actions+=("$1")
    trap run_exit_actions EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Opens this script's part of the log, once, with a line naming the script and the time.
setup_log_started=""
start_setup_log() {
    [ -z "$setup_log_started" ] || return 0
    setup_log_started=yes
    printf '\n=== %s, %s ===\n' "$0" "$(date '+%Y-%m-%d %H:%M:%S %Z')" >>"$SETUP_LOG"
}

# Runs one step of the set-up with its output in the log; on failure shows the log's end and stops.
setup_step() {
    local what="$1"
    shift
    start_setup_log
    echo "$what (output in $SETUP_LOG)"
    if ! "$@" >>"$SETUP_LOG" 2>&1; then
        echo "$0: failed: $what. The end of $SETUP_LOG:" >&2
        tail -n 15 "$SETUP_LOG" >&2
        exit 1
    fi
}

# apt's and dpkg's locks: a package manager that runs holds one of them. Each is an fcntl (POSIX)
# record lock on the whole file, which /proc/locks lists with its holder's process and its file's
# device and inode.
APT_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Says which of apt's locks is held, and by which process ("/var/lib/dpkg/lock-frontend, held by
# process 812 (unattended-upgr)"); fails when none is.
apt_lock_holder() {
    local lock dev inode pid
    for lock in "${APT_LOCKS[@]}"; do
        [ -e "$lock" ] || continue
        read -r dev inode < <(stat -c '%d %i' "$lock") || continue
        # /proc/locks names the device as major:minor in hexadecimal.
        pid="$(awk -v where="$(printf '%02x:%02x:%d' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$inode")" \
            '$2 == "POSIX" && $6 == where { print $5; exit }' /proc/locks 2>/dev/null)"
        [ -n "$pid" ] || continue
        echo "$lock, held by process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "gone"))"
        return 0
    done
    return 1
}

# Waits, up to APT_LOCK_SECONDS, until no other package manager holds apt's locks, and says on the
# terminal that it waits and for whom; fails when the time is up.
wait_for_apt() {
    local holder start=$SECONDS said=""
    while holder="$(apt_lock_holder)"; do
        if [ $((SECONDS - start)) -ge "$APT_LOCK_SECONDS" ]; then
            echo "$0: another package manager still holds $holder after $APT_LOCK_SECONDS s; run $0 again when it has finished" >&2
            exit 1
        fi
        if [ "$holder" != "$said" ]; then
            echo "Waiting for another package manager to finish, up to $APT_LOCK_SECONDS s: $holder"
            said="$holder"
        fi
        sleep 2
    done
    [ -z "$said" ] || echo "The other package manager has finished after $((SECONDS - start)) s"
}

# Runs one step of apt, as setup_step does, once no other package manager holds its locks. apt-get
# update takes the lock of the package lists without waiting, and another manager may take a lock
# between the wait and the step: a step that fails on a lock is waited for and run again.
apt_step() {
    local what="$1" start=$SECONDS mark said="" locked waited=""
    shift
    start_setup_log
    while :; do
        wait_for_apt
        [ -n "$said" ] || echo "$what (output in $SETUP_LOG)"
        said=yes
        mark="$(wc -l <"$SETUP_LOG")"
        "$@" >>"$SETUP_LOG" 2>&1 && return 0
        locked="$(tail -n +"$((mark + 1))" "$SETUP_LOG" | grep -m 1 -E '^E: (Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock)')" &&
            [ $((SECONDS - start)) -lt "$APT_LOCK_SECONDS" ] || break
        [ -n "$waited" ] || echo "Waiting for another package manager to finish, up to $APT_LOCK_SECONDS s: ${locked#E: }"
        waited=yes
        sleep 2
    done
    echo "$0: failed: $what. The end of $SETUP_LOG:" >&2
    tail -n 15 "$SETUP_LOG" >&2
    exit 1
}

# Installs every named Debian package that is not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    if ! can_install; then
        local why
        if command -v sudo >/dev/null; then
            why="installing them needs root, or a sudo that does not ask for a password (run sudo -v first if yours asks for one)."
        else
            why="installing them needs root (sudo is not installed)."
        fi
        {
            echo "$0: ${#missing[@]} Debian packages are missing, and $why As root, run these two commands," \
                "then run $0 again:" | fold -s -w "$(terminal_width)" | sed 's/ *$//'
            echo
            print_command apt-get update
            print_command "${APT_INSTALL[@]}" "${missing[@]}"
        } >&2
        exit 1
    fi
    apt_step "Updating the package lists" as_root env LC_ALL=C apt-get update
    apt_step "Installing the missing Debian packages: ${missing[*]}" \
        as_root "${APT_INSTALL[@]}" "${missing[@]}"
}

# The terminal's width in columns; 80 when it cannot be told.
terminal_width() {
    local width="${COLUMNS:-}"
    [ -n "$width" ] || width="$(tput cols 2>/dev/null || true)"
    [[ "$width" =~ ^[0-9]+$ ]] && [ "$width" -ge 40 ] || width=80
    echo "$width"
}

# Prints a command to be copied as it stands: indented, its words wrapped to the terminal's width,
# each line but the last ending in a backslash.
print_command() {
    local width line="    $1" word
    width="$(terminal_width)"
    shift
    for word in "$@"; do
        if [ $((${#line} + 1 + ${#word} + 2)) -gt "$width" ]; then
            echo "$line \\"
            line="        $word"
        else
            line="$line $word"
        fi
    done
    echo "$line"
}

# Qt warns when XDG_RUNTIME_DIR is not set, as in a bare root shell: give the Qt programs of the build
# and the game a runtime folder of their own then, made as Qt wants it (owned by the user, mode
# 0700), and removed when the script ends.
ensure_runtime_dir() {
    [ -z "${XDG_RUNTIME_DIR:-}" ] || return 0
    local dir
    dir="$(mktemp -d "${TMPDIR:-/tmp}/duplora-runtime-$(id -u).XXXXXX")"
    at_exit "rm -rf '$dir'"
    export XDG_RUNTIME_DIR="$dir"
}

# Configures and builds with one of the presets of CMakePresets.json, which names its build folder.
build_into() {
    local preset="$1"
    ensure_runtime_dir
    (cd "$ROOT" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$(nproc)")
}
