// CSV records (RFC 4180: comma-separated, double quotes around fields that
// hold commas, quotes or line breaks, a doubled quote inside). An empty
// unquoted field reads as null, a quoted empty one as empty text.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace veldor::tools {

using CsvRecord = std::vector<std::optional<std::string>>;

class CsvReader {
public:
    explicit CsvReader(std::istream& in) : in_(in) {}

    // False at the end of the input; `line` is the record's first line.
    // A quote left open at the end is an error in `error`.
    bool Next(CsvRecord& record, long long& line, std::string& error);

private:
    std::istream& in_;
    long long line_ = 0;
};

}  // namespace veldor::tools
