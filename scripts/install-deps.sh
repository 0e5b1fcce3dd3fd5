#!/bin/sh
# Installs the Debian 12 packages the build, the tests and the demo need,
# skipping those already present. With --fuzz also clang and its libFuzzer
# runtime (the runtime is only a recommendation of clang's, so named here).
set -eu

PACKAGES="g++ make cmake pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev
unixodbc unixodbc-dev odbcinst python3 python3-pyodbc perl libdbi-perl libdbd-odbc-perl
libfltk1.3-dev xvfb valgrind libsqlite3-dev libsqliteodbc php-cli php-odbc"
[ "${1:-}" = "--fuzz" ] && PACKAGES="$PACKAGES clang libclang-rt-dev"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
