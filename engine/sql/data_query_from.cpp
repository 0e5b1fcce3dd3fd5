// SELECT: the FROM list, joins and source table names.
#include "engine/sql/data_query.h"

#include "engine/sql/query_statement.h"
#include "engine/sql/select_messages.h"
#include "engine/text/text_util.h"

#include <array>
#include <string>

namespace veldor::engine {

namespace {

// Words that end a table reference rather than name it. FULL, LANGUAGE and
// NOJOINOPTIMIZE are here too: taken as a name they would hide the clause.
constexpr std::array<const char*, 13> kNotAnAlias = {
    "LEFT",   "RIGHT", "INNER", "JOIN",      "WHERE", "ORDER",          "GROUP",
    "HAVING", "WITH",  "ENCRYPTED", "FULL", "LANGUAGE", "NOJOINOPTIMIZE",
};

// Ordinals and join levels are 16-bit, and every table is checked against
// every other for its correlation name.
constexpr std::size_t kMaxSourceTables = 1024;

}  // namespace

void TDataQuery::ParseFrom() {
    TExpressionParser& parser = Parser();
    if (!parser.CheckTokenSymbol("FROM")) RaiseExpectedToken(sqlmsg::kFromExpected);
    parser.NextToken();
    for (;;) {
        ParseSourceTable(sqlmsg::kTableAfterFrom, false, false);
        while (ParseJoin()) {
        }
        if (!parser.CheckToken(',')) return;
        HasJoins = true;
        parser.NextToken();
    }
}

TSourceTable& TDataQuery::ParseSourceTable(const char* nameExpected, bool afterJoin,
                                           bool atFront) {
    TExpressionParser& parser = Parser();
    bool inMemory = false;
    if (parser.CheckTokenSymbol("MEMORY")) {
        inMemory = true;
        parser.NextToken();
    }
    if (!IsNameToken()) RaiseExpectedToken(nameExpected);
    if (SourceTables.size() >= kMaxSourceTables)
        RaiseStatementError("Maximum number of tables (" + std::to_string(kMaxSourceTables) +
                            ") in FROM clause exceeded");
    auto table = std::make_unique<TSourceTable>();
    table->Ordinal = static_cast<std::uint16_t>(SourceTables.size() + 1);
    const TQueryDirectory* directory = Statement.Directory;
    table->SetTableName(parser.TokenAsString(), inMemory,
                        directory != nullptr ? directory->GetDirectoryPath() : std::string());
    parser.NextToken();
    TSourceTable& added = *table;
    SourceTables.insert(atFront ? SourceTables.begin() : SourceTables.end(), std::move(table));
    ParseSourceAlias(added, afterJoin);
    CheckForDuplicateSourceTable(added);
    return added;
}

void TDataQuery::ParseSourceAlias(TSourceTable& table, bool afterJoin) {
    TExpressionParser& parser = Parser();
    if (parser.CheckTokenSymbol("AS")) {
        parser.NextToken();
        if (!IsNameToken()) RaiseExpectedToken(sqlmsg::kNameAfterAs);
    } else {
        if (!IsNameToken()) return;
        for (const char* word : kNotAnAlias)
            if (parser.CheckTokenSymbol(word)) return;
        if (afterJoin && parser.CheckTokenSymbol("ON")) return;
    }
    table.SetAliasName(parser.TokenAsString());
    parser.NextToken();
}

// The correlation name is compared once it is final: "t, t AS u" is two tables.
void TDataQuery::CheckForDuplicateSourceTable(const TSourceTable& table) const {
    for (const auto& other : SourceTables) {
        if (other.get() != &table && SameText(other->CorrelationName, table.CorrelationName))
            RaiseStatementError("Duplicate table correlation name '" + table.CorrelationName +
                                "' found in source tables");
    }
}

bool TDataQuery::ParseJoin() {
    TExpressionParser& parser = Parser();
    if (parser.CheckTokenSymbol("JOIN")) {
        ParseJoinTail(jtInner);
    } else if (parser.CheckTokenSymbol("INNER")) {
        parser.NextToken();
        if (!parser.CheckTokenSymbol("JOIN")) RaiseExpectedToken(sqlmsg::kJoinAfterInner);
        ParseJoinTail(jtInner);
    } else if (parser.CheckTokenSymbol("LEFT") || parser.CheckTokenSymbol("RIGHT")) {
        const bool left = parser.CheckTokenSymbol("LEFT");
        parser.NextToken();
        if (parser.CheckTokenSymbol("OUTER")) parser.NextToken();
        if (!parser.CheckTokenSymbol("JOIN"))
            RaiseExpectedToken(left ? sqlmsg::kJoinAfterLeft : sqlmsg::kJoinAfterRight);
        ParseJoinTail(left ? jtLeftOuter : jtRightOuter);
    } else if (parser.CheckTokenSymbol("FULL")) {
        RaiseStatementError(sqlmsg::kFullOuterJoin);
    } else {
        return false;
    }
    return true;
}

// At JOIN: the joined table, ON and the condition. A right outer join's
// table drives the loop, so it goes first.
void TDataQuery::ParseJoinTail(TJoinType type) {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    HasJoins = true;
    HasWhere = true;
    ParseSourceTable(sqlmsg::kTableAfterJoin, true, type == jtRightOuter);
    if (!parser.CheckTokenSymbol("ON")) RaiseExpectedToken(sqlmsg::kOnExpected);
    parser.NextToken();
    PrepareNextJoinExpression(type, ParseWhereExpression(false));
}

}  // namespace veldor::engine
