// SELECT: the statement's clauses in their order.
#include "engine/sql/data_query.h"

#include "engine/sql/select_messages.h"
#include "engine/storage/engine_error.h"

#include <charconv>

namespace veldor::engine {

// Reads a SELECT in one forward pass, with the parser's current token as the state the clause
// methods share. Each method starts on its clause's first token and stops on the first token it
// does not use; those for optional clauses return at once when their keyword is absent. Column
// names are stored as text, since the select list is read before the tables in FROM are known.
// FROM must precede WHERE, whose condition is AND-ed to those the joins have already added.
void TDataQuery::ParseSelectQuery() {
    TExpressionParser& parser = Parser();
    parser.NextToken();  // SELECT
    if (parser.CheckTokenSymbol("ALL")) parser.NextToken();
    if (parser.CheckTokenSymbol("DISTINCT")) {
        Distinct = true;
        parser.NextToken();
    }
    ParseSelectList();
    ParseInto();
    ParseFrom();
    if (parser.CheckTokenSymbol("WHERE")) {
        parser.NextToken();
        ParseWhereExpression(true);
        HasWhere = true;
    }
    ParseGroupBy();
    if (parser.CheckTokenSymbol("HAVING")) {
        parser.NextToken();
        ParseHavingExpression();
        HasHaving = true;
    }
    ParseOrderBy();
    ParseTableOptions();
    // A sub-select's caller checks its closing parenthesis.
    if (IsSubSelect) return;
    // One semicolon ends the statement and is consumed, and what follows it is not looked at here.
    // Without it the text must end at this point.
    if (parser.CheckToken(';'))
        parser.NextToken();
    else
        CheckEndOfStatement();
}

// Keywords can pass this test too, so callers that take an optional name must rule out the words
// that may follow, as ParseResultName does with INTO and FROM.
bool TDataQuery::IsNameToken() const {
    return Parser().CheckToken(tkIdentifier) || Parser().CheckToken(tkString);
}

void TDataQuery::ParseSelectList() {
    TExpressionParser& parser = Parser();
    for (;;) {
        auto field = std::make_unique<TResultField>();
        ParseSelectColumnExpression(*field);
        // The move empties the local pointer, so the name has to be set through the list's last
        // element.
        ResultFields.push_back(std::move(field));
        ParseResultName(*ResultFields.back());
        if (!parser.CheckToken(',')) return;
        parser.NextToken();
    }
}

// AS name, or a bare name, each optionally followed by "." and a second
// name that replaces the first.
void TDataQuery::ParseResultName(TResultField& field) {
    TExpressionParser& parser = Parser();
    // After AS, even INTO or FROM is taken as a name, because only the bare form tests for them. A
    // bracketed name needs AS or a preceding dot; bare, it is left unread.
    if (parser.CheckTokenSymbol("AS")) {
        parser.NextToken();
        if (!IsNameToken() && !parser.CheckToken(tkBracketed))
            RaiseExpectedToken(sqlmsg::kNameAfterAs);
    } else if (!IsNameToken() || parser.CheckTokenSymbol("INTO") ||
               parser.CheckTokenSymbol("FROM")) {
        return;
    }
    field.SetColumnName(parser.TokenAsString());
    field.DefaultName = false;
    parser.NextToken();
    if (!parser.CheckToken('.')) return;
    parser.NextToken();
    if (!IsNameToken() && !parser.CheckToken(tkBracketed))
        RaiseExpectedToken(sqlmsg::kNameAfterCorrelation);
    field.SetColumnName(parser.TokenAsString());
    parser.NextToken();
}

void TDataQuery::ParseInto() {
    TExpressionParser& parser = Parser();
    if (!parser.CheckTokenSymbol("INTO")) return;
    parser.NextToken();
    // INTO asks for a named table of its own, so a request for a live result is dropped.
    WantLiveResult = false;
    if (parser.CheckTokenSymbol("MEMORY")) {
        InMemoryResult = true;
        parser.NextToken();
    }
    if (!IsNameToken())
        RaiseExpectedToken(InMemoryResult ? sqlmsg::kIntoMemoryName : sqlmsg::kIntoName);
    ResultTableName = parser.TokenAsString();
    parser.NextToken();
}

void TDataQuery::ParseGroupBy() {
    TExpressionParser& parser = Parser();
    if (!parser.CheckTokenSymbol("GROUP")) return;
    parser.NextToken();
    if (!parser.CheckTokenSymbol("BY")) RaiseExpectedToken(sqlmsg::kByAfterGroup);
    parser.NextToken();
    HasGroupBy = true;
    for (;;) {
        TGroupByField item;
        // A successful item holds either a nonzero ColumnNumber or a FieldName with an optional
        // TableName. False covers both a missing item and a dot with no name after it.
        if (!ParseColumnItem(item.TableName, item.FieldName, item.ColumnNumber, "GROUP BY"))
            RaiseExpectedToken(sqlmsg::kGroupByItem);
        GroupByFields.push_back(std::move(item));
        if (!parser.CheckToken(',')) return;
        parser.NextToken();
    }
}

void TDataQuery::ParseOrderBy() {
    TExpressionParser& parser = Parser();
    if (!parser.CheckTokenSymbol("ORDER")) return;
    parser.NextToken();
    if (!parser.CheckTokenSymbol("BY")) RaiseExpectedToken(sqlmsg::kByAfterOrder);
    parser.NextToken();
    HasOrderBy = true;
    for (;;) {
        TOrderByField item;
        if (!ParseColumnItem(item.TableName, item.FieldName, item.ColumnNumber, "ORDER BY"))
            RaiseExpectedToken(sqlmsg::kOrderByItem);
        if (parser.CheckTokenSymbol("DESC") || parser.CheckTokenSymbol("DESCENDING")) {
            item.Descending = true;
            parser.NextToken();
        } else if (parser.CheckTokenSymbol("ASC") || parser.CheckTokenSymbol("ASCENDING")) {
            parser.NextToken();
        }
        OrderByFields.push_back(std::move(item));
        if (!parser.CheckToken(',')) break;
        parser.NextToken();
    }
    // NOCASE is read once, after the last item, and OrderByNoCase covers the whole list: in ORDER
    // BY a DESC, b NOCASE it belongs to both columns.
    if (parser.CheckTokenSymbol("NOCASE")) {
        OrderByNoCase = true;
        parser.NextToken();
    }
}

// A column number, a name, or table "." name. false (nothing consumed) when
// the token starts none of them.
bool TDataQuery::ParseColumnItem(std::string& table, std::string& field, std::uint16_t& number,
                                 const char* clause) {
    TExpressionParser& parser = Parser();
    if (parser.CheckToken(tkInteger)) {
        const std::string text = parser.TokenAsString();
        // The 16-bit target sets the upper limit: "3" gives 3 and "65535" still fits, while
        // "65536" comes back as an out of range error. Comparing end with the end of the text
        // refuses a number followed by other characters.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // 0 would read as "given by name"; a number past any select list
        // is refused here already.
        if (error != std::errc() || end != text.data() + text.size() || number == 0)
            RaiseStatementError("Invalid column number '" + text + "' specified in " + clause +
                                " clause");
        parser.NextToken();
        return true;
    }
    if (!IsNameToken() && !parser.CheckToken(tkBracketed)) return false;
    field = parser.TokenAsString();
    parser.NextToken();
    if (!parser.CheckToken('.')) return true;
    parser.NextToken();
    // By now the first name and the dot are consumed. Nothing is put back, which works because
    // both callers raise an error on false.
    if (!IsNameToken() && !parser.CheckToken(tkBracketed)) return false;
    // The first name was stored as the field in case it stood alone. For t.a, field holds "t"
    // until the dot shows it to be the table; then "a" replaces it.
    table = std::move(field);
    field = parser.TokenAsString();
    parser.NextToken();
    return true;
}

}  // namespace veldor::engine
