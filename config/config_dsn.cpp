// The ConfigDSN entry point the ODBC administrator calls to add, configure or
// remove a data source. Data-source configuration is not built yet, so every
// request reports failure.
#include <odbcinst.h>

extern "C" BOOL INSTAPI ConfigDSN(HWND /*hwndParent*/, WORD /*fRequest*/, LPCSTR /*lpszDriver*/,
                                  LPCSTR /*lpszAttributes*/) {
    return false;
}
