/*
 * Turns SQL text into prepared text plus a list of its parameter markers. ScanParamMarkers walks
 * the text token by token, so literals, bracketed names and comments are copied whole, and hands a
 * bare ":" to TakeColon, which consumes the name and returns where scanning resumes.
 */
#include "engine/components/param_markers.h"

#include "engine/text/sql_lexis.h"

namespace veldor::engine {

namespace {

bool EndsName(char c) {
    return c == '\n' || c == '\r' || c == '\t' || c == ' ' || c == ')' || c == ',' || c == ';';
}

// One past the name starting at `at`; quoted parts are skipped whole.
std::size_t NameEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !EndsName(text[at])) {
        // A quoted part is jumped as one token, so in :"unit price" the space does not end the
        // name.
        if (text[at] == '\'' || text[at] == '"') {
            at = NextSqlToken(text, at).end;
        } else {
            ++at;
        }
    }
    return at;
}

std::string Unquoted(std::string_view name) {
    const bool quoted = name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
                        name.back() == name.front();
    // Strips just the outer pair; a lone quote character is shorter than two and stays.
    return std::string(quoted ? name.substr(1, name.size() - 2) : name);
}

// A ":" at `at`: "::" gives one ":", a name gives a marker. Returns where
// the scan goes on.
std::size_t TakeColon(std::string_view text, std::size_t at, TParamScan& scan) {
    if (at + 1 < text.size() && text[at + 1] == ':') {
        scan.preparedText += ':';
        return at + 2;
    }
    const std::size_t end = NameEnd(text, at + 1);
    if (end == at + 1) {
        scan.preparedText += ':';
        return at + 1;
    }
    // The offset is taken before "?" is appended: "a=:id" gives "a=?" with offset 2.
    scan.markers.push_back({Unquoted(text.substr(at + 1, end - at - 1)), scan.preparedText.size()});
    scan.preparedText += '?';
    return end;
}

}  // namespace

TParamScan ScanParamMarkers(std::string_view text) {
    TParamScan scan;
    scan.preparedText.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const TSqlToken token = NextSqlToken(text, at);
        if (token.kind == TSqlTokenKind::Symbol && text[at] == ':') {
            at = TakeColon(text, at, scan);
            continue;
        }
        // No continue here: the "?" itself is copied below.
        if (token.kind == TSqlTokenKind::Symbol && text[at] == '?')
            scan.markers.push_back({std::string(), scan.preparedText.size()});
        scan.preparedText.append(text.substr(token.begin, token.size()));
        at = token.end;
    }
    return scan;
}

}  // namespace veldor::engine
