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
    # The installer library keeps the reason the driver posted.
    code = ctypes.c_uint32()
    message = ctypes.create_string_buffer(1024)
    length = ctypes.c_uint16()
    rc = installer.SQLInstallerError(1, ctypes.byref(code), message, len(message) - 1,
                                     ctypes.byref(length))
    reason = message.value.decode(errors="replace") if rc in (0, 1) else "no reason given"
    sys.exit("add-dsn: the data source was not added: " + reason)
print("Added data source " + sys.argv[1])
PY
