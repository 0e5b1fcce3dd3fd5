// Every SQLSTATE the driver posts, with its message text. Posting sites name
// a DiagCode; the texts live only here.
#pragma once

namespace veldor::odbc {

// Each value is an index into kDiagStates, so the two lists must keep the same order.
// InvalidLength is the tenth name, value 9, and row 9 is "HY090". A new code goes at the same
// position in both, most simply at the end; inserting it in only one shifts the texts of the codes
// after it.
enum class DiagCode {
    ConnectionInUse,
    ConnectionDoesNotExist,
    NotImplemented,
    StringTruncated,
    FunctionNotSupported,
    OptionValueChanged,
    InvalidAttributeValue,
    MemoryAllocation,
    GeneralError,
    InvalidLength,
    DialogProhibited,
    InvalidTransactionState,
    InvalidCompletion,
    InvalidTransactionCode,
    IndicatorRequired,
    NumericOutOfRange,
    RestrictedDataType,
    InvalidCharacterValue,
    FractionalTruncation,
    DatetimeOverflow,
    InvalidDescriptorIndex,
    InvalidCursorState,
    FunctionSequenceError,
    InvalidBufferType,
    InvalidDescriptorField,
    WrongParameterCount,
    FetchTypeOutOfRange,
};

// Both pointers refer to string literals, which last as long as the program, so they can be kept
// without copying.
struct DiagState {
    const char* sqlState;
    const char* message;
};

// The array takes its size from its rows, so the compiler does not notice a row missing for a
// DiagCode. States of class "01" are warnings in ODBC, the others here are errors.
constexpr DiagState kDiagStates[] = {
    {"08002", "Connection name is use"},
    {"08003", "Connection does not exist"},
    {"HYC00", "Not implemented"},
    {"01004", "String data, right truncated"},
    {"IM001", "Driver does not support this function"},
    {"01S02", "Option value changed"},
    {"HY024", "Invalid attribute value"},
    {"HY001", "Memory allocation error"},
    {"HY000", "General error"},
    {"HY090", "Invalid string or buffer length"},
    {"IM007", "No data source or driver specified; dialog prohibited"},
    {"25000", "Invalid transaction state"},
    {"HY110", "Invalid driver completion"},
    {"HY012", "Invalid transaction operation code"},
    {"22002", "Indicator variable required but not supplied"},
    {"22003", "Numeric value out of range"},
    {"07006", "Restricted data type attribute violation"},
    {"22018", "Invalid character value for cast specification"},
    {"01S07", "Fractional truncation"},
    {"22008", "Datetime field overflow"},
    {"07009", "Invalid descriptor index"},
    {"24000", "Invalid cursor state"},
    {"HY010", "Function sequence error"},
    {"HY003", "Invalid application buffer type"},
    {"HY091", "Invalid descriptor field identifier"},
    {"07002", "COUNT field incorrect"},
    {"HY106", "Fetch type out of range"},
};

// The index is not range-checked: it relies on the table having a row for every code.
constexpr const DiagState& LookupDiagState(DiagCode code) {
    return kDiagStates[static_cast<int>(code)];
}

// Every record the driver posts for itself carries this native error;
// records made from engine errors carry the engine's code.
constexpr int kDriverNativeError = -1;

}  // namespace veldor::odbc
