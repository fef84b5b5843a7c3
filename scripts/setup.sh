#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and a running node need.
# Idempotent: installs only what is missing; runs as root (no sudo), as on the
# development and CI machines. With --fuzz also clang and its sanitizer
# runtimes, which the instrumented tree of `make test` and the libFuzzer
# build (-DSW_FUZZ=ON) need.
set -euo pipefail

PACKAGES=(
    cmake ninja-build ccache g++ make pkg-config lld
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libssl-dev libncurses-dev libboost-dev
    libsqlite3-dev libpugixml-dev
    # The node database on a PostgreSQL server: libpq to build against, and
    # the server programs (initdb, pg_ctl) the data layer's tests start a
    # throw-away server with.
    libpq-dev postgresql
    sip-tester
    # The sqlite3 command: the README's look into a node's data and
    # scripts/load-register.sh count bindings and rows with it.
    sqlite3
)
if [ "${1:-}" = "--fuzz" ]; then
    PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages and not root; install them: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
