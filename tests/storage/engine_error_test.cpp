// Engine error texts, the error context and the exception message.
#include "engine/storage/engine_error.h"

#include <string>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Checks engine error reporting from both ends: the names that AssignErrorContexts or RaiseError
// store, and the text that GetErrorString and the thrown exception build from them. A table of
// codes and texts drives the first test, which raises every row and compares the result; the
// others cover unknown codes, Check, replacing and clearing the context, names with percent signs,
// and the length limits. The context outlives the call that set it and is shared between the
// tests, so a test sets the names it needs before it reads a text.
struct Expected {
    std::uint16_t code;
    // Holds the message part alone; the prefix and the number that what() puts in front are added
    // in the comparison.
    const char* text;
};

// Each text as it reads with table "CUSTOMER.DAT", field "Name", index
// "ByName" and message "unexpected token" in the context.
const Expected kTexts[] = {
    {8705, "Beginning of file encountered in table 'CUSTOMER.DAT'"},
    {8706, "End of file encountered in table 'CUSTOMER.DAT'"},
    {8708,
     "Record has been changed or deleted by another user, session, or table cursor in table "
     "'CUSTOMER.DAT'"},
    {8709, "No current record in table 'CUSTOMER.DAT'"},
    {8710, "Record not found in table 'CUSTOMER.DAT'"},
    {8711, "End of blob data in table 'CUSTOMER.DAT' reached prematurely"},
    {8961, "Header information corrupt in table 'CUSTOMER.DAT'"},
    {8962, "Data record buffers corrupt in table 'CUSTOMER.DAT'"},
    {8963, "BLOB block buffers corrupt in table 'CUSTOMER.DAT'"},
    {8965, "Index page buffers corrupt in table 'CUSTOMER.DAT'"},
    {9217, "Error reading from table 'CUSTOMER.DAT'"},
    {9218, "Error writing to table 'CUSTOMER.DAT'"},
    {9220, "Cannot delete table 'CUSTOMER.DAT'"},
    {9221, "Error accessing header information for table 'CUSTOMER.DAT'"},
    {9477, "Maximum record size exceeded in table 'CUSTOMER.DAT'"},
    {9479, "The table 'CUSTOMER.DAT' is full and cannot contain any more data"},
    {9482, "Too many filters defined for table 'CUSTOMER.DAT'"},
    {9487,
     "Maximum or minimum limits on number of indexes or fields in an index exceeded in table "
     "'CUSTOMER.DAT'"},
    {9492,
     "Maximum or minimum limits on number of fields, auto-increment field value, or field size "
     "exceeded in table 'CUSTOMER.DAT'"},
    {9494, "Too many blobs opened in table 'CUSTOMER.DAT'"},
    {9498, "Too many blob fields or invalid blob block size specified for table 'CUSTOMER.DAT'"},
    {9729, "Duplicate key found in index 'ByName' of table 'CUSTOMER.DAT'"},
    {9730,
     "The value for the field 'Name' in table 'CUSTOMER.DAT' is below the minimum allowable value"},
    {9731,
     "The value for the field 'Name' in table 'CUSTOMER.DAT' is above the maximum allowable value"},
    {9732, "A value must be provided for the field 'Name' in table 'CUSTOMER.DAT'"},
    {9985, "Invalid field number or name 'Name' specified for table 'CUSTOMER.DAT'"},
    {9993, "A primary index is already defined for table 'CUSTOMER.DAT' and cannot be added again"},
    {9998, "Invalid blob offset into table 'CUSTOMER.DAT' specified"},
    {10000, "Invalid field definition specified for the field 'Name' in table 'CUSTOMER.DAT'"},
    {10006,
     "Invalid default, min or max validity check, or expression specified for 'Name' in table "
     "'CUSTOMER.DAT'"},
    {10010, "The secondary index name is missing or not specified for table 'CUSTOMER.DAT'"},
    {10015, "Password provided for table 'CUSTOMER.DAT' is invalid"},
    {10022, "Invalid secondary index name 'ByName' specified for table 'CUSTOMER.DAT'"},
    {10023, "Invalid field number 'Name' specified in index 'ByName' for table 'CUSTOMER.DAT'"},
    {10026, "Invalid key size specified in index 'ByName' for table 'CUSTOMER.DAT'"},
    {10027, "The secondary index 'ByName' already exists for table 'CUSTOMER.DAT'"},
    {10029, "Invalid blob length in table 'CUSTOMER.DAT'"},
    {10030, "Invalid blob handle for table 'CUSTOMER.DAT' specified"},
    {10031, "table 'CUSTOMER.DAT' is already in use"},
    {10038, "Invalid or duplicate field name 'Name' specified for table 'CUSTOMER.DAT'"},
    {10050, "Invalid filter handle specified for table 'CUSTOMER.DAT'"},
    {10051, "Filter error for table 'CUSTOMER.DAT' - unexpected token"},
    {10055, "The primary index cannot be removed from table 'CUSTOMER.DAT'"},
    {10241, "The table 'CUSTOMER.DAT' is already locked by another user"},
    {10242, "Cannot unlock table or record in table 'CUSTOMER.DAT'"},
    {10249, "General lock failure with table 'CUSTOMER.DAT'"},
    {10253, "table 'CUSTOMER.DAT' must be opened exclusively"},
    {10258, "Record in table 'CUSTOMER.DAT' is in use by another user"},
    {10498, "Insufficient rights to table 'CUSTOMER.DAT', a password is required"},
    {10753, "Invalid blob field 'Name' specified for table 'CUSTOMER.DAT'"},
    {10758, "Engine not initialized"},
    {11010, "Invalid path or file name for table 'CUSTOMER.DAT'"},
    {11012, "Too many files open while attempting to open table 'CUSTOMER.DAT'"},
    {11013, "Access denied to table 'CUSTOMER.DAT'"},
    {11014, "Invalid file handle for table 'CUSTOMER.DAT'"},
    {11016, "There is insufficient operating system memory available for the current operation"},
    {11017, "Invalid length for in-memory table 'CUSTOMER.DAT'"},
    {11023, "Access denied to logical operating system device for table 'CUSTOMER.DAT'"},
    {11025, "table 'CUSTOMER.DAT' has been moved"},
    {11047, "An unknown operating system error occurred with table 'CUSTOMER.DAT'"},
    {11949, "SQL error - unexpected token"},
    {12035, "table 'CUSTOMER.DAT' is not the correct version"},
    {12292, "Invalid field type specified for index 'ByName' in table 'CUSTOMER.DAT'"},
    {13060, "The table 'CUSTOMER.DAT' already exists"},
    {15878, "The language driver for table 'CUSTOMER.DAT' is not available or installed"},
};

TEST(EngineErrors, EveryCodeHasItsTextWithTheContextNames) {
    // The loop visits only the rows that exist here, so the sizes are compared too: a code added
    // to ErrorMessages() without a row in this table fails at this line.
    EXPECT_EQ(ErrorMessages().size(), std::size(kTexts));
    for (const auto& expected : kTexts) {
        try {
            // All four strings are passed for every code, although many texts use just the table
            // name. As the four values differ, a text that puts the index where the field belongs
            // does not match its row.
            RaiseError(expected.code, "CUSTOMER.DAT", "Name", "ByName", "unexpected token");
            // Reached only if RaiseError returns. ADD_FAILURE records that and lets the loop go on
            // to the next code, whereas FAIL would leave the test here.
            ADD_FAILURE() << "no exception for " << expected.code;
        } catch (const EVELDOREngineError& error) {
            EXPECT_EQ(error.GetErrorCount(), 1u);
            EXPECT_EQ(error.GetError(0).code, expected.code);
            EXPECT_EQ(error.GetError(0).message, expected.text);
            // For 8706 the whole string is "VELDOR Engine Error # 8706 End of file encountered in
            // table 'CUSTOMER.DAT'", with one space on either side of the number.
            EXPECT_EQ(
                std::string(error.what()),
                "VELDOR Engine Error # " + std::to_string(expected.code) + " " + expected.text);
        }
    }
}

TEST(EngineErrors, UnknownCodesNameTheTable) {
    AssignErrorContexts(1, "ORDERS.DAT", "", "", "");
    EXPECT_EQ(GetErrorString(1), "Unknown error occurred with table 'ORDERS.DAT'");
    // The code comes from the argument and only the table name from the context, so 65535 can be
    // asked for while the stored code is 1. It is the largest value a 16-bit code can hold.
    EXPECT_EQ(GetErrorString(65535), "Unknown error occurred with table 'ORDERS.DAT'");
}

TEST(EngineErrors, CheckRaisesOnlyForNonZero) {
    // Zero stands for success, so callers can pass a result straight to Check without testing it
    // first.
    EXPECT_NO_THROW(Check(0));
    // Check takes a code and no names, so the table in its message has to come from a context set
    // beforehand.
    AssignErrorContexts(0, "T.DAT", "", "", "");
    try {
        Check(8961);
        FAIL();
    } catch (const veldor::platform::EDatabaseError& error) {  // the base class catches it
        EXPECT_STREQ(error.what(),
                     "VELDOR Engine Error # 8961 Header information corrupt in table 'T.DAT'");
    }
}

TEST(EngineErrors, ContextIsReplacedWholeAndReadByKind) {
    AssignErrorContexts(9729, "A.DAT", "F", "I", "M");
    EXPECT_EQ(GetLastErrorNumber(), 9729);
    EXPECT_EQ(GetErrorContext(kContextField), "F");
    EXPECT_EQ(GetErrorContext(kContextTable), "A.DAT");
    EXPECT_EQ(GetErrorContext(kContextIndex), "I");
    // The message "M" was stored as well, yet kind 3 gives an empty string: neither that message
    // nor an error.
    EXPECT_EQ(GetErrorContext(3), "");
    try {
        // Only a code and a table are given. The omitted names must overwrite "F" and "I" with
        // empty strings, or a later text could name a field or index that belonged to an earlier
        // error.
        RaiseError(8706, "B.DAT");
    } catch (const EVELDOREngineError&) {
    }
    EXPECT_EQ(GetErrorContext(kContextField), "");
    EXPECT_EQ(GetErrorContext(kContextTable), "B.DAT");
    // Clearing resets the stored code together with the names, so no stale number remains beside
    // empty names.
    ClearErrorContexts();
    EXPECT_EQ(GetLastErrorNumber(), 0);
    EXPECT_EQ(GetErrorContext(kContextTable), "");
}

TEST(EngineErrors, NamesAreTextNeverFormats) {
    // A name from SQL may contain anything, format directives included.
    try {
        // Were the finished text passed through a printf-style call, %s and %n would read or write
        // through arguments that do not exist. The expected text therefore repeats every directive
        // unchanged.
        RaiseError(10051, "%s%n%x", "", "", "near '%s' %d");
    } catch (const EVELDOREngineError& error) {
        EXPECT_EQ(error.GetError(0).message, "Filter error for table '%s%n%x' - near '%s' %d");
    }
}

TEST(EngineErrors, LongTextsAreCut) {
    // 300 characters exceed both limits under test, the one on a stored name and the one on a
    // finished text.
    const std::string longName(300, 'x');
    AssignErrorContexts(0, longName, "", "", "");
    // The name is cut when it is stored, before any text is built from it.
    EXPECT_EQ(GetErrorContext(kContextTable).size(), kMaxContextName);
    const std::string text = GetErrorString(8706);
    EXPECT_EQ(text.size(), kMaxErrorText);
    // The words before the name, with the opening quote, take 34 characters, so 220 of the x
    // characters fit into 254 and the closing quote is lost.
    EXPECT_EQ(text, ("End of file encountered in table '" + longName).substr(0, 254));
    AssignErrorContexts(0, "short", "", "", "");
    // A short name after a cut one must show no leftover characters of the longer name.
    EXPECT_EQ(GetErrorString(8706), "End of file encountered in table 'short'");
}

}  // namespace
