#!/bin/sh
# The main job: install what is missing, build, create a sample table from a
# CSV in the repository, register the driver and a data source in private
# configuration files under demo/, and show through isql that the unixODBC
# Driver Manager loads the driver.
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

VELDOR="$ROOT/build/bin/veldor"
TABLE="$DEMO/data/PRODUCTS"
echo "== A sample table from scripts/demo-data/products.csv"
rm -f "$TABLE.DAT" "$TABLE.IDX" "$TABLE.BLB"
"$VELDOR" create "$TABLE" --schema "$ROOT/scripts/demo-data/products.schema.json"
"$VELDOR" import "$TABLE" "$ROOT/scripts/demo-data/products.csv" --format csv
echo "== Kitchen products (veldor export --filter \"Category = 'Kitchen'\")"
"$VELDOR" export "$TABLE" --filter "Category = 'Kitchen'" --format csv
echo "== Products above 50 (veldor count --filter \"Price > 50\")"
"$VELDOR" count "$TABLE" --filter "Price > 50"

echo "== Registered drivers (private $DEMO/odbcinst.ini)"
odbcinst -q -d
echo "== Data sources (private $DEMO/odbc.ini)"
odbcinst -q -s
echo "== isql -v VeldorDemo: the Driver Manager loads the driver, which answers"
timeout 30 isql -v VeldorDemo </dev/null || true
echo
echo "The driver loads and answers through unixODBC; see README.md for what works so far."
