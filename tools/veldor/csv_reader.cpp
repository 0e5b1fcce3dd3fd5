/*
 * Splits CSV input into records one character at a time, joining further input lines while a
 * quoted field is open. Next returns true for a malformed record as well, so callers must look at
 * the error text before using the fields.
 */
#include "tools/veldor/csv_reader.h"

namespace veldor::tools {

namespace {

// Records are split at most this long: a runaway quote ends with an error.
constexpr std::size_t kMaxCsvRecord = 64 * 1024 * 1024;

}  // namespace

bool CsvReader::Next(CsvRecord& record, long long& line, std::string& error) {
    record.clear();
    error.clear();
    std::string text;
    if (!std::getline(in_, text)) return false;
    line = ++line_;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string field;
    bool quoted = false;
    bool inQuotes = false;
    std::size_t i = 0;
    while (true) {
        if (i == text.size()) {
            if (!inQuotes) break;
            std::string more;
            if (!std::getline(in_, more) || text.size() > kMaxCsvRecord) {
                error = "unterminated quoted field";
                return true;
            }
            ++line_;
            if (!more.empty() && more.back() == '\r') more.pop_back();
            // A line break inside quotes is kept as a single line feed, even where the input has
            // CRLF.
            field += '\n';
            text = std::move(more);
            i = 0;
            continue;
        }
        const char c = text[i++];
        if (inQuotes) {
            if (c != '"') field += c;
            else if (i < text.size() && text[i] == '"') field += '"', ++i;
            else inQuotes = false;
        } else if (c == '"' && field.empty() && !quoted) {
            // The quoted flag outlives the closing quote, so that a,"", gives the text a, an empty
            // text and a null. A quote later in an unquoted field is an ordinary character.
            inQuotes = quoted = true;
        } else if (c == ',') {
            record.push_back(quoted || !field.empty() ? std::optional<std::string>(field) : std::nullopt);
            field.clear();
            quoted = false;
        } else {
            field += c;
        }
    }
    record.push_back(quoted || !field.empty() ? std::optional<std::string>(field) : std::nullopt);
    return true;
}

}  // namespace veldor::tools
