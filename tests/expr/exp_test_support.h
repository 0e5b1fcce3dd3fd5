// Shared helpers of the expression tests: parsing with given options, a
// compact tree dump and the message of a raised engine error.
#pragma once

#include "engine/expr/exp_parser.h"
#include "engine/storage/engine_error.h"

#include <functional>
#include <string>

namespace veldor::engine::exptest {

constexpr TParseOptions kSqlOptions =
    pmAllowAggregates | pmAllowAllFields | pmAllowExtPredicates | pmAllowParameters;
constexpr TParseOptions kFilterOptions = pmAllowExtPredicates;

inline TExpTokenPtr Parse(const std::string& text, TParseOptions options = kSqlOptions) {
    TExpressionParser parser;
    parser.ErrorCode = ec::kSqlError;
    parser.Context = "WHERE clause";
    parser.SetExpression(text);
    parser.NextToken();
    TExpTokenPtr tree = parser.ParseExpression1(options);
    if (!parser.CheckToken(tkEnd))
        throw std::runtime_error("trailing token " + parser.TokenAsString());
    return tree;
}

// Leaves print their text; other nodes Text(children...), children in the
// order Left, Right, Third (so IN lists and BETWEEN bounds nest via Right).
inline std::string Dump(const TExpToken* node) {
    if (node == nullptr) return "";
    std::string text = node->Text;
    if (node->Left == nullptr && node->Right == nullptr && node->Third == nullptr) return text;
    text += "(";
    bool first = true;
    for (const TExpToken* child : {node->Left, node->Right, node->Third}) {
        if (child == nullptr) continue;
        if (!first) text += ",";
        text += Dump(child);
        first = false;
    }
    return text + ")";
}

// The message of the SQL error raised by `action`, without the "SQL error - "
// prefix ("" when nothing is raised). Engine error texts are cut to 254
// characters; Expected cuts a full message the same way.
inline std::string ErrorMessageOf(const std::function<void()>& action) {
    const std::string prefix = "SQL error - ";
    try {
        action();
    } catch (const EVELDOREngineError& e) {
        std::string text = e.GetError(0).message;
        if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
        return text;
    }
    return "";
}

inline std::string Expected(const std::string& message) {
    return message.substr(0, kMaxErrorText - std::string("SQL error - ").size());
}

}  // namespace veldor::engine::exptest
