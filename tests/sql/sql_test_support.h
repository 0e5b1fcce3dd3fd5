// Shared helpers of the SQL tests: a stand-in for the directory a statement
// works in, and the message of a raised SQL error.
#pragma once

#include "engine/sql/query_statement.h"
#include "engine/storage/engine_error.h"

#include <functional>
#include <string>

namespace veldor::engine::sqltest {

class TStandInDirectory : public TQueryDirectory {
public:
    std::string GetDirectoryPath() const override { return Path; }
    TLanguageID GetSessionLanguageID() const override { return Language; }
    TSortID GetSessionSortID() const override { return Sort; }

    std::string Path = "/data/shop/";
    TLanguageID Language = kLanguageAnsiStandard;
    TSortID Sort = kSortDefault;
};

// The message of the engine error raised by `action` without the
// "SQL error - " prefix; "" when nothing is raised, "code N: text" for any
// other engine error.
inline std::string ErrorMessageOf(const std::function<void()>& action) {
    const std::string prefix = "SQL error - ";
    try {
        action();
    } catch (const EVELDOREngineError& e) {
        std::string text = e.GetError(0).message;
        if (e.Code() != ec::kSqlError) return "code " + std::to_string(e.Code()) + ": " + text;
        if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
        return text;
    }
    return "";
}

// A statement on its own stand-in directory.
struct TStatementFixture {
    TStandInDirectory Directory;
    TQueryStatement Statement{&Directory};

    TDataQuery& Prepare(const std::string& text) {
        Statement.PrepareStatement(text);
        return Statement.MainQuery();
    }
    std::string ErrorOf(const std::string& text) {
        return ErrorMessageOf([&] { Statement.PrepareStatement(text); });
    }
};

}  // namespace veldor::engine::sqltest
