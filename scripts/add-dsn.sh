#!/bin/sh
# Adds a user data source of the Veldor driver through unixODBC's
# SQLConfigDataSource, which calls the driver's ConfigDSN without a dialog:
#   scripts/add-dsn.sh NAME [DataPath=DIR] [IP=ADDRESS] [Port=N] [Timeout=SECONDS]
# Port and Timeout default to 9000 and 30. Honours ODBCSYSINI, ODBCINSTINI
# and ODBCINI like every unixODBC program.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 NAME [Key=Value ...]" >&2; exit 2; }
exec python3 - "$@" <<'PY'
import ctypes, ctypes.util, sys
ODBC_ADD_DSN = 1
installer = ctypes.CDLL(ctypes.util.find_library("odbcinst") or "libodbcinst.so.2")
attributes = "\0".join(["DSN=" + sys.argv[1]] + sys.argv[2:]) + "\0\0"
if not installer.SQLConfigDataSource(None, ODBC_ADD_DSN, b"Veldor", attributes.encode()):
    sys.exit("add-dsn: the driver refused the data source " + sys.argv[1])
print("Added data source " + sys.argv[1])
PY
