/*
 * Maps numeric error codes to message formats and to the context names that fill them.
 * FindErrorMessage does a binary search over a constant table sorted by code and falls back to a
 * generic entry, so a lookup always yields a usable message. The entries hold no names themselves,
 * only which kinds of name to fetch and in what order; the text is completed by the code that
 * raises the error.
 */
#include "engine/storage/error_codes.h"

#include <algorithm>
#include <iterator>

namespace veldor::engine {

namespace {

// Short aliases that keep the table rows readable; each picks one string of the error context.
constexpr ErrorName kT = ErrorName::Table;
constexpr ErrorName kF = ErrorName::Field;
constexpr ErrorName kI = ErrorName::Index;
constexpr ErrorName kM = ErrorName::Message;

// Rows must stay in ascending order of code with no duplicates, or the binary search misses
// entries. Each row gives the code, the format, the number of names and their kinds in the order
// of the "%s" places. Code 9729 lists index before table, so index "ByName" and table "orders"
// give "Duplicate key found in index 'ByName' of table 'orders'". The count must match the places:
// GetErrorString fetches just that many names, and a place without one comes out empty. A row with
// count 0, such as 10758, takes nothing from the context.
constexpr ErrorMessage kMessages[] = {
    {8705, "Beginning of file encountered in table '%s'", 1, {kT}},
    {8706, "End of file encountered in table '%s'", 1, {kT}},
    {8708,
     "Record has been changed or deleted by another user, session, or table cursor in table '%s'",
     1,
     {kT}},
    {8709, "No current record in table '%s'", 1, {kT}},
    {8710, "Record not found in table '%s'", 1, {kT}},
    {8711, "End of blob data in table '%s' reached prematurely", 1, {kT}},
    {8961, "Header information corrupt in table '%s'", 1, {kT}},
    {8962, "Data record buffers corrupt in table '%s'", 1, {kT}},
    {8963, "BLOB block buffers corrupt in table '%s'", 1, {kT}},
    {8965, "Index page buffers corrupt in table '%s'", 1, {kT}},
    {9217, "Error reading from table '%s'", 1, {kT}},
    {9218, "Error writing to table '%s'", 1, {kT}},
    {9220, "Cannot delete table '%s'", 1, {kT}},
    {9221, "Error accessing header information for table '%s'", 1, {kT}},
    {9477, "Maximum record size exceeded in table '%s'", 1, {kT}},
    {9479, "The table '%s' is full and cannot contain any more data", 1, {kT}},
    {9482, "Too many filters defined for table '%s'", 1, {kT}},
    {9487,
     "Maximum or minimum limits on number of indexes or fields in an index exceeded in table '%s'",
     1,
     {kT}},
    {9492,
     "Maximum or minimum limits on number of fields, auto-increment field value, or field size "
     "exceeded in table '%s'",
     1,
     {kT}},
    {9494, "Too many blobs opened in table '%s'", 1, {kT}},
    {9498, "Too many blob fields or invalid blob block size specified for table '%s'", 1, {kT}},
    {9729, "Duplicate key found in index '%s' of table '%s'", 2, {kI, kT}},
    {9730,
     "The value for the field '%s' in table '%s' is below the minimum allowable value",
     2,
     {kF, kT}},
    {9731,
     "The value for the field '%s' in table '%s' is above the maximum allowable value",
     2,
     {kF, kT}},
    {9732, "A value must be provided for the field '%s' in table '%s'", 2, {kF, kT}},
    {9985, "Invalid field number or name '%s' specified for table '%s'", 2, {kF, kT}},
    {9993, "A primary index is already defined for table '%s' and cannot be added again", 1, {kT}},
    {9998, "Invalid blob offset into table '%s' specified", 1, {kT}},
    {10000, "Invalid field definition specified for the field '%s' in table '%s'", 2, {kF, kT}},
    {10006,
     "Invalid default, min or max validity check, or expression specified for '%s' in table '%s'",
     2,
     {kF, kT}},
    {10010, "The secondary index name is missing or not specified for table '%s'", 1, {kT}},
    {10015, "Password provided for table '%s' is invalid", 1, {kT}},
    {10022, "Invalid secondary index name '%s' specified for table '%s'", 2, {kI, kT}},
    {10023, "Invalid field number '%s' specified in index '%s' for table '%s'", 3, {kF, kI, kT}},
    {10026, "Invalid key size specified in index '%s' for table '%s'", 2, {kI, kT}},
    {10027, "The secondary index '%s' already exists for table '%s'", 2, {kI, kT}},
    {10029, "Invalid blob length in table '%s'", 1, {kT}},
    {10030, "Invalid blob handle for table '%s' specified", 1, {kT}},
    {10031, "table '%s' is already in use", 1, {kT}},
    {10038, "Invalid or duplicate field name '%s' specified for table '%s'", 2, {kF, kT}},
    {10050, "Invalid filter handle specified for table '%s'", 1, {kT}},
    {10051, "Filter error for table '%s' - %s", 2, {kT, kM}},
    {10055, "The primary index cannot be removed from table '%s'", 1, {kT}},
    {10241, "The table '%s' is already locked by another user", 1, {kT}},
    {10242, "Cannot unlock table or record in table '%s'", 1, {kT}},
    {10249, "General lock failure with table '%s'", 1, {kT}},
    {10253, "table '%s' must be opened exclusively", 1, {kT}},
    {10258, "Record in table '%s' is in use by another user", 1, {kT}},
    {10498, "Insufficient rights to table '%s', a password is required", 1, {kT}},
    {10753, "Invalid blob field '%s' specified for table '%s'", 2, {kF, kT}},
    {10758, "Engine not initialized", 0, {}},
    {11010, "Invalid path or file name for table '%s'", 1, {kT}},
    {11012, "Too many files open while attempting to open table '%s'", 1, {kT}},
    {11013, "Access denied to table '%s'", 1, {kT}},
    {11014, "Invalid file handle for table '%s'", 1, {kT}},
    {11016,
     "There is insufficient operating system memory available for the current operation",
     0,
     {}},
    {11017, "Invalid length for in-memory table '%s'", 1, {kT}},
    {11023, "Access denied to logical operating system device for table '%s'", 1, {kT}},
    {11025, "table '%s' has been moved", 1, {kT}},
    {11047, "An unknown operating system error occurred with table '%s'", 1, {kT}},
    {11949, "SQL error - %s", 1, {kM}},
    {12035, "table '%s' is not the correct version", 1, {kT}},
    {12292, "Invalid field type specified for index '%s' in table '%s'", 2, {kI, kT}},
    {13060, "The table '%s' already exists", 1, {kT}},
    {15878, "The language driver for table '%s' is not available or installed", 1, {kT}},
};

// Kept outside the table so that the search never lands on it. Its code is 0, not the code asked
// for, so a caller that reports the number must use its own. FillErrorText accepts the capital
// "%S" just like "%s", so the table name still appears.
constexpr ErrorMessage kUnknown = {0, "Unknown error occurred with table '%S'", 1, {kT}};

}  // namespace

// Views the table in place, without copying; it has static storage, so the span stays valid for
// the whole run. The fallback entry is not part of it.
std::span<const ErrorMessage> ErrorMessages() {
    return kMessages;
}

// The reference is to a constant with static storage, so callers may keep it and need no lock.
const ErrorMessage& FindErrorMessage(std::uint16_t code) {
    // Finds the first row whose code is not below the wanted one, which may be a different code or
    // the end.
    auto it = std::lower_bound(
        std::begin(kMessages), std::end(kMessages), code,
        [](const ErrorMessage& entry, std::uint16_t wanted) { return entry.code < wanted; });
    // The end test must come before the row is read. Code 8707 stops at the row for 8708, which
    // does not match, and 16000 runs to the end; both give the fallback.
    return it != std::end(kMessages) && it->code == code ? *it : kUnknown;
}

}  // namespace veldor::engine
