// SELECT: the expressions of the select list, WHERE, ON and HAVING, the
// result table options, and the collection of parameters.
#include "engine/sql/data_query.h"

#include "engine/sql/query_statement.h"
#include "engine/sql/select_messages.h"

#include <vector>

namespace veldor::engine {

namespace {

// Builds expression trees from the parser's tokens and hangs them on the query and its result
// fields. Each select item is classed as plain column, aggregate or computed expression as soon as
// it is parsed. The ON conditions and then the WHERE clause grow one WhereExpression tree, and
// ParseJoinTail passes each new ON condition to PrepareNextJoinExpression for marking.
// AddParameters walks the finished trees, so it has to run after parsing.
constexpr TParseOptions kColumnOptions = pmAllowAggregates | pmAllowAllFields | pmAllowExtPredicates;
constexpr TParseOptions kWhereOptions = pmAllowExtPredicates | pmAllowParameters;
constexpr TParseOptions kHavingOptions = pmAllowAggregates;

// Visits every node of a tree, parents before children and Left, Right,
// Third in that order, without recursion (list items chain through Right
// and do not count toward the depth limit).
template <typename Node, typename Visit>
void VisitTree(Node* tree, Visit visit) {
    // The stack is last in, first out, so children are pushed Third, Right, Left to come off in
    // the opposite order; for a AND b the visits are AND, a, b. A null tree gets no visit, and a
    // false from visit ends the whole walk, not just one branch.
    std::vector<Node*> pending;
    if (tree != nullptr) pending.push_back(tree);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (!visit(node)) return;
        for (Node* child : {node->Third, node->Right, node->Left})
            if (child != nullptr) pending.push_back(child);
    }
}

bool IsAggregateNode(const TExpToken* node) {
    return node->NodeClass == enFUNC && IsAggregate(node->Operator);
}

// Sub-selects are not searched, because the walk does not follow SubQuery. A null tree gives
// false, so ClassifyAggregate can pass an aggregate's argument without testing it first.
bool ContainsAggregate(const TExpToken* tree) {
    bool found = false;
    VisitTree(tree, [&](const TExpToken* node) {
        found = IsAggregateNode(node);
        return !found;
    });
    return found;
}

bool ContainsColumn(const TExpToken* tree) {
    bool found = false;
    VisitTree(tree, [&](const TExpToken* node) {
        found = node->NodeClass == enFIELD;
        return !found;
    });
    return found;
}

}  // namespace

void TDataQuery::ParseSelectColumnExpression(TResultField& field) {
    TExpressionParser& parser = Parser();
    parser.Context = sqlmsg::kColumnContext;
    parser.MarkExpressionLiteral();
    field.Expression = parser.ParseExpression1(kColumnOptions);
    const TExpToken* node = field.Expression.get();
    // With these tests t.a is a plain column, AVG(a) an aggregate and a + 1 an expression. AVG(a)
    // + 1 is refused, because an aggregate is accepted only as the root of the item.
    if (node->NodeClass == enFIELD) {
        field.IsExpression = false;
        field.TableName = node->TableName;
        field.SetFieldName(node->FieldName);
    } else if (IsAggregateNode(node)) {
        ClassifyAggregate(field);
    } else {
        if (ContainsAggregate(node)) RaiseStatementError(sqlmsg::kAggregateInExpression);
        MarkAsExpression(field);
    }
}

// An aggregate of a plain column is named after the column and its
// calculation at preparation; of anything else it is an expression.
void TDataQuery::ClassifyAggregate(TResultField& field) {
    const TExpToken* node = field.Expression.get();
    field.Calculation = CalculationOf(node->Operator);
    if (field.Calculation == rcAvg) HasAverage = true;
    const TExpToken* argument = node->Left;
    if (ContainsAggregate(argument)) RaiseStatementError(sqlmsg::kNestedAggregates);
    if (argument != nullptr && argument->NodeClass == enFIELD) {
        field.IsExpression = false;
        field.TableName = argument->TableName;
        field.FieldName = argument->FieldName;
        field.ColumnName.clear();
    } else {
        MarkAsExpression(field);
    }
}

// The text is read back from the parser, so this has to run before the next select item calls
// MarkExpressionLiteral again.
void TDataQuery::MarkAsExpression(TResultField& field) {
    field.IsExpression = true;
    field.ExpressionText = Parser().ExpressionAsString();
    HasExpressions = true;
}

// The first condition becomes the root, and each later one goes to the right of a new AND. ON a,
// ON b and WHERE c give (a AND b) AND c, which keeps the text order AddParameters needs. ON
// conditions are parsed with allowSubSelects false.
TExpToken* TDataQuery::ParseWhereExpression(bool allowSubSelects) {
    TExpressionParser& parser = Parser();
    parser.Context = sqlmsg::kWhereContext;
    TExpTokenPtr tree =
        parser.ParseExpression1(allowSubSelects ? kWhereOptions | pmAllowSubSelects : kWhereOptions);
    // Taken before ownership moves on. The node itself stays in place, so the pointer remains
    // valid inside the larger tree.
    TExpToken* added = tree.get();
    if (!WhereExpression) {
        WhereExpression = std::move(tree);
        return added;
    }
    TExpTokenPtr both = NewExpToken();
    both->NodeClass = enBINARY;
    both->Operator = eoAND;
    both->Text = "AND";
    both->DataType = ft::kBoolean;
    both->Left = WhereExpression.release();
    both->Right = tree.release();
    WhereExpression = std::move(both);
    // Every ON and the WHERE clause deepen one tree.
    parser.CheckDepth(WhereExpression.get());
    return added;
}

void TDataQuery::ParseHavingExpression() {
    TExpressionParser& parser = Parser();
    parser.Context = sqlmsg::kHavingContext;
    HavingExpression = parser.ParseExpression1(kHavingOptions);
}

// Marks the comparisons between columns in an ON condition with the join's
// kind, looking through NOT, AND and OR.
void TDataQuery::PrepareNextJoinExpression(TJoinType type, TExpToken* tree) const {
    // Only the logical operators are descended into. In ON a.id = b.id AND a.x = 5 the first
    // comparison gets the join's kind, while the second has no column on its right and keeps its
    // JoinType.
    std::vector<TExpToken*> pending;
    if (tree != nullptr) pending.push_back(tree);
    while (!pending.empty()) {
        TExpToken* node = pending.back();
        pending.pop_back();
        if (node->NodeClass == enUNARY && node->Operator == eoNOT) {
            if (node->Left != nullptr) pending.push_back(node->Left);
        } else if (node->NodeClass == enBINARY &&
                   (node->Operator == eoAND || node->Operator == eoOR)) {
            for (TExpToken* side : {node->Left, node->Right})
                if (side != nullptr) pending.push_back(side);
        } else if (node->NodeClass == enBINARY && IsComparison(node->Operator) &&
                   ContainsColumn(node->Left) && ContainsColumn(node->Right)) {
            node->JoinType = type;
        }
    }
}

// Each option may be absent, but they are tested once and in this order. In a top-level SELECT, a
// LANGUAGE written after ENCRYPTED is left as the current token and fails the end of statement
// check.
void TDataQuery::ParseTableOptions() {
    TExpressionParser& parser = Parser();
    if (parser.CheckTokenSymbol("WITH")) {
        parser.NextToken();
        if (!parser.CheckTokenSymbol("LOCKS")) RaiseExpectedToken(sqlmsg::kLocksAfterWith);
        WithLocks = true;
        parser.NextToken();
    }
    if (parser.CheckTokenSymbol("LANGUAGE")) ParseLanguage();
    if (parser.CheckTokenSymbol("ENCRYPTED")) ParseEncryption();
    if (parser.CheckTokenSymbol("NOJOINOPTIMIZE")) {
        NoJoinOptimize = true;
        parser.NextToken();
    }
}

void TDataQuery::ParseLanguage() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    const std::string language = parser.TokenAsString();
    if (!IsNameToken() || !IsValidLanguageConstant(language))
        RaiseStatementError("Invalid language constant '" + language +
                            "' specified after LANGUAGE keyword");
    // The language must be stored before SORT is read, because sort constants are checked and
    // converted against ResultLanguageID. Without SORT, ResultSortID keeps its earlier value.
    ResultLanguageID = ConvertLanguageConstantToID(language);
    parser.NextToken();
    if (!parser.CheckTokenSymbol("SORT")) return;
    parser.NextToken();
    const std::string sort = parser.TokenAsString();
    if (!IsNameToken() || !IsValidSortConstant(ResultLanguageID, sort))
        RaiseStatementError("Invalid sort constant '" + sort + "' specified after SORT keyword");
    ResultSortID = ConvertSortConstantToID(ResultLanguageID, sort);
    parser.NextToken();
}

void TDataQuery::ParseEncryption() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    if (!parser.CheckTokenSymbol("WITH")) RaiseExpectedToken(sqlmsg::kWithAfterEncrypted);
    parser.NextToken();
    ResultPassword = parser.TokenAsString();
    ResultEncrypted = !ResultPassword.empty();
    parser.NextToken();
}

// Appends without clearing the statement's list, so a second call would enter the same nodes
// again. Parameters in ON conditions are found through the WHERE tree.
void TDataQuery::AddParameters() {
    CheckForParameters(WhereExpression.get());
    CheckForParameters(HavingExpression.get());
}

// A sub-select's parameters are bound where the sub-select stands, so the
// binding order is the order of the "?" marks in the text.
void TDataQuery::CheckForParameters(TExpToken* tree) {
    // A tuple whose SubQuery is null or not a TDataQuery fails the cast and adds nothing of its
    // own, but the walk still goes on to its children.
    VisitTree(tree, [&](TExpToken* node) {
        if (node->IsParameter) Statement.Parameters.push_back(node);
        if (node->NodeClass == enTUPLE)
            if (auto* subSelect = dynamic_cast<TDataQuery*>(node->SubQuery))
                subSelect->AddParameters();
        return true;
    });
}

}  // namespace veldor::engine
