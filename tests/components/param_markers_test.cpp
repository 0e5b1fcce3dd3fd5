// The parameter marker scan: markers outside literals, bracketed names and
// comments only.
#include "engine/components/param_markers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Feeds rows of SQL text through ScanParamMarkers and checks both results together: the rewritten
// text, where a recognised marker stands as a single question mark, and the marker list with names
// and offsets. One loop serves the whole table, so a new rule needs only a new row. Rows without
// markers expect their text back with an empty list, except that a doubled colon comes back
// single.
struct TCase {
    const char* text;
    const char* prepared;
    std::vector<std::string> names;  // "" for "?"
};

TEST(ParamMarkers, FindsMarkersOnlyInCode) {
    const TCase cases[] = {
        {"SELECT * FROM t WHERE a = ? AND b = ?",
         "SELECT * FROM t WHERE a = ? AND b = ?",
         {"", ""}},
        {"WHERE a = '?' AND b = \"?\" AND c = ?", "WHERE a = '?' AND b = \"?\" AND c = ?", {""}},
        {"WHERE a = 'it''s ?' OR b = ?", "WHERE a = 'it''s ?' OR b = ?", {""}},
        {"SELECT [what?] FROM t", "SELECT [what?] FROM t", {}},
        {"SELECT a /* why? */ FROM t WHERE b=?", "SELECT a /* why? */ FROM t WHERE b=?", {""}},
        {"SELECT a FROM t /* unterminated ?", "SELECT a FROM t /* unterminated ?", {}},
        {"WHERE a = 'unterminated ?", "WHERE a = 'unterminated ?", {}},
        // "--" is not a comment in this dialect: a--? subtracts a negative marker.
        {"WHERE a--?", "WHERE a--?", {""}},
        {"WHERE a=:first AND b IN (:second,:third);",
         "WHERE a=? AND b IN (?,?);",
         {"first", "second", "third"}},
        {"WHERE a = :\"two words\" AND b = :'x y'", "WHERE a = ? AND b = ?", {"two words", "x y"}},
        {"SELECT a::b, ':x', ': y' FROM t", "SELECT a:b, ':x', ': y' FROM t", {}},
        {"WHERE a = : AND b = ?", "WHERE a = : AND b = ?", {""}},
        {"WHERE t = TIME '12:30' AND n = :n", "WHERE t = TIME '12:30' AND n = ?", {"n"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        // Puts the row's SQL into any failure message, since the rows share the same assertions.
        SCOPED_TRACE(c.text);
        const TParamScan scan = ScanParamMarkers(c.text);
        EXPECT_EQ(scan.preparedText, c.prepared);
        std::vector<std::string> names;
        for (const auto& marker : scan.markers) {
            names.push_back(marker.name);
            // Offsets index the rewritten text, not the input: in the :first row, :second starts
            // at 25 in the input, but its question mark is at 20, because :first shrank from six
            // characters to one.
            EXPECT_EQ(scan.preparedText[marker.offset], '?');
        }
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
