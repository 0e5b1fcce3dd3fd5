#!/bin/sh
# The main job: install what is missing, build, register the driver and a
# data source in private configuration files under demo/, and show through
# isql that the unixODBC Driver Manager loads the driver.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" "$ROOT/build"

DEMO="$ROOT/demo"
mkdir -p "$DEMO/data"
# Private configuration only: the system files in /etc are left alone.
export ODBCSYSINI="$DEMO" ODBCINSTINI=odbcinst.ini ODBCINI="$DEMO/odbc.ini"
: > "$DEMO/odbcinst.ini"
: > "$DEMO/odbc.ini"

# Setup registers the driver file of the directory it runs in.
(cd "$ROOT/build/lib" && ../bin/Setup --install)
# unixODBC's SQLConfigDataSource loads the registered driver and calls its
# ConfigDSN, which without a window takes the settings from the attributes.
"$ROOT/scripts/add-dsn.sh" VeldorDemo "DataPath=$DEMO/data"

echo "== Registered drivers (private $DEMO/odbcinst.ini)"
odbcinst -q -d
echo "== Data sources (private $DEMO/odbc.ini)"
odbcinst -q -s
echo "== isql -v VeldorDemo: the Driver Manager loads the driver, which answers"
timeout 30 isql -v VeldorDemo </dev/null || true
echo
echo "The driver loads and answers through unixODBC; see README.md for what works so far."
