// The parameter markers of a query's SQL text, found when the text changes
// (ParamCheck). Nothing inside a literal, a bracketed name or a comment is a
// marker. Outside them:
// - "?" is an unnamed marker (the form ODBC clients use);
// - "::" stands for one ":";
// - ":" followed by a name is a named marker; the name ends before a line
//   feed, carriage return, tab, space, ")", "," or ";" outside quotes, or at
//   the end of the text, and a name in quotes loses its quotes. The marker
//   is replaced by "?" in the prepared text. A ":" with no name after it
//   stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

struct TParamMarker {
    std::string name;    // empty for "?"
    std::size_t offset;  // of its "?" in the prepared text
};

struct TParamScan {
    std::string preparedText;
    std::vector<TParamMarker> markers;  // in order of appearance
};

TParamScan ScanParamMarkers(std::string_view text);

}  // namespace veldor::engine
