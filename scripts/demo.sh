#!/bin/sh
# The main job: install what is missing, build, create a sample table from a
# CSV in the repository, register the driver and a data source in private
# configuration files under demo/, and run SELECTs on the table through the
# unixODBC Driver Manager with isql and pyodbc.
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
echo "== isql: kitchen products by price"
echo "SELECT Name, Price, Added FROM PRODUCTS WHERE Category = 'Kitchen' ORDER BY Price DESC" |
    timeout 30 isql -v -b VeldorDemo
echo "== isql: products and stock per category"
echo "SELECT Category, COUNT(*) AS Products, SUM(Stock) AS Stock FROM PRODUCTS GROUP BY Category" |
    timeout 30 isql -v -b VeldorDemo
echo "== pyodbc: the five dearest products, with Python's own types"
timeout 30 /usr/bin/python3 - <<'PYTHON'
import pyodbc
connection = pyodbc.connect("DSN=VeldorDemo")
cursor = connection.cursor()
cursor.execute("SELECT Name, Price, Added FROM PRODUCTS ORDER BY Price DESC")
for name, price, added in cursor.fetchmany(5):
    print(f"{name:<20} {price!r:<18} {added!r}")
PYTHON
echo
echo "SQL through unixODBC works; see README.md for what works so far."
