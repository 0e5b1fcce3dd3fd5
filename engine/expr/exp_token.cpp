// Expression nodes, the node pool and the tree routines over it.
#include "engine/expr/exp_token.h"

#include "engine/text/text_util.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

TExpToken::TExpToken() {
    ResizeValueBuffer(kInitialValueCapacity);
}

void TExpToken::ResizeValueBuffer(std::uint32_t size) {
    if (size <= valueCapacity_ && value_) return;
    std::uint32_t capacity = valueCapacity_ == 0 ? size : valueCapacity_;
    while (capacity < size) capacity += kValueGrowthStep;
    auto grown = std::make_unique<std::uint8_t[]>(capacity);  // zero-filled
    if (value_) std::memcpy(grown.get(), value_.get(), valueCapacity_);
    value_ = std::move(grown);
    valueCapacity_ = capacity;
}

void TExpToken::SetDataSize(std::uint32_t size) {
    if (size == DataSize) return;
    ResizeValueBuffer(size);
    DataSize = size;
}

void TExpToken::ZeroValue() {
    std::memset(value_.get(), 0, valueCapacity_);
}

void TExpToken::SetStringValue(std::string_view text) {
    ResizeValueBuffer(static_cast<std::uint32_t>(text.size() + 1));
    if (!text.empty()) std::memcpy(value_.get(), text.data(), text.size());
    value_[text.size()] = 0;
    DataSize = static_cast<std::uint32_t>(text.size() + 1);
}

void TExpToken::SetFieldName(std::string_view name) {
    FieldName = CutText(name, kMaxNameLength);
}
void TExpToken::SetTableName(std::string_view name) {
    TableName = CutText(name, kMaxNameLength);
}

void TExpToken::Initialize() {
    Text.clear();
    NodeClass = enNULL;
    Operator = eoNOTDEFINED;
    OptimizeLevel = olNone;
    JoinType = jtNone;
    FieldName.clear();
    FieldNumber = 0;
    TableName.clear();
    SourceTable = nullptr;
    SubQuery = nullptr;
    ZeroValue();
    IsNull = IsParameter = NoCase = FromString = false;
    PartialLength = 0;
    DataType = SubType = Scale = 0;
    DataSize = 0;
    SavedDataType = SavedSubType = SavedScale = 0;
    SavedDataSize = 0;
    Parent = Left = Right = Third = nullptr;
}

void TExpToken::Copy(const TExpToken& from) {
    Text = from.Text;
    NodeClass = from.NodeClass;
    Operator = from.Operator;
    OptimizeLevel = from.OptimizeLevel;
    JoinType = from.JoinType;
    FieldName = from.FieldName;
    FieldNumber = from.FieldNumber;
    TableName = from.TableName;
    SourceTable = from.SourceTable;
    SubQuery = from.SubQuery;
    IsNull = from.IsNull;
    IsParameter = from.IsParameter;
    PartialLength = from.PartialLength;
    NoCase = from.NoCase;
    DataType = from.DataType;
    SubType = from.SubType;
    DataSize = from.DataSize;
    Scale = from.Scale;
    FromString = from.FromString;
    SavedDataType = from.SavedDataType;
    SavedSubType = from.SavedSubType;
    SavedDataSize = from.SavedDataSize;
    SavedScale = from.SavedScale;
    Parent = from.Parent;
    Left = from.Left;
    Right = from.Right;
    Third = from.Third;
    ResizeValueBuffer(from.valueCapacity_);
    std::memcpy(value_.get(), from.value_.get(), from.valueCapacity_);
}

bool TExpToken::Compare(const TExpToken& other) const {
    if (NodeClass != other.NodeClass || Operator != other.Operator ||
        !SameText(FieldName, other.FieldName) || !SameText(TableName, other.TableName) ||
        IsParameter != other.IsParameter || PartialLength != other.PartialLength ||
        NoCase != other.NoCase || DataType != other.DataType || SubType != other.SubType ||
        DataSize != other.DataSize || Scale != other.Scale)
        return false;
    if (NodeClass != enCONST) return true;
    if (IsNull != other.IsNull) return false;
    std::uint32_t size = std::min({DataSize, valueCapacity_, other.valueCapacity_});
    return std::memcmp(value_.get(), other.value_.get(), size) == 0;
}

TExpTokenStack::TExpTokenStack() {
    free_.reserve(kInitialCapacity);
}

TExpTokenStack::~TExpTokenStack() {
    for (TExpToken* token : free_) delete token;
}

TExpToken* TExpTokenStack::GetNewExpTokenInstance() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!free_.empty()) {
            TExpToken* token = free_.back();
            free_.pop_back();
            token->Initialize();
            return token;
        }
        ++created_;
    }
    return new TExpToken();
}

void TExpTokenStack::ReturnExpTokenInstance(TExpToken*& token) {
    if (token == nullptr) return;
    std::lock_guard<std::mutex> guard(lock_);
    free_.push_back(token);
    token = nullptr;
}

std::size_t TExpTokenStack::GetFreeCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return free_.size();
}

std::size_t TExpTokenStack::GetCreatedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return created_;
}

TExpTokenStack& GetExpTokenStack() {
    static TExpTokenStack stack;
    return stack;
}

TExpToken* GetNewExpTokenInstance() {
    return GetExpTokenStack().GetNewExpTokenInstance();
}

void ReturnExpTokenInstance(TExpToken*& token) {
    GetExpTokenStack().ReturnExpTokenInstance(token);
}

void FreeExpressionTokens(TExpToken*& tree) {
    if (tree == nullptr) return;
    FreeExpressionTokens(tree->Left);
    FreeExpressionTokens(tree->Right);
    FreeExpressionTokens(tree->Third);
    ReturnExpTokenInstance(tree);
}

TExpToken* CopyExpressionTokens(const TExpToken* tree) {
    if (tree == nullptr) return nullptr;
    TExpTokenPtr copy = NewExpToken();
    copy->Copy(*tree);
    copy->Left = copy->Right = copy->Third = nullptr;
    copy->Left = CopyExpressionTokens(tree->Left);
    copy->Right = CopyExpressionTokens(tree->Right);
    copy->Third = CopyExpressionTokens(tree->Third);
    // Children point at their new parent, never into the tree copied from.
    for (TExpToken* child : {copy->Left, copy->Right, copy->Third})
        if (child != nullptr) child->Parent = copy.get();
    return copy.release();
}

bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b) {
    if (a == nullptr && b == nullptr) return true;
    if (a == nullptr || b == nullptr) return false;
    return CompareExpressionTokens(a->Left, b->Left) &&
           CompareExpressionTokens(a->Right, b->Right) &&
           CompareExpressionTokens(a->Third, b->Third) && a->Compare(*b);
}

TExpToken* GetFieldToken(TExpToken* node) {
    if (node == nullptr) return nullptr;
    switch (node->NodeClass) {
    case enBINARY: {
        TExpToken* found = GetFieldToken(node->Left);
        return found != nullptr ? found : GetFieldToken(node->Right);
    }
    case enFIELD:
        return node;
    case enFUNC:
        if (node->Operator == eoIF) {
            for (TExpToken* part : {node->Left, node->Right, node->Third})
                if (TExpToken* found = GetFieldToken(part)) return found;
            return nullptr;
        }
        return GetFieldToken(node->Left);
    case enEXTBINARY:
    case enUNARY:
        return GetFieldToken(node->Left);
    default:
        return nullptr;
    }
}

bool IsUpperField(const TExpToken* node) {
    return node != nullptr && node->NodeClass == enFUNC && node->Operator == eoUPPER &&
           node->Left != nullptr && node->Left->NodeClass == enFIELD;
}

TExpOperator GetOperatorForAggregate(std::string_view name) {
    if (SameText(name, "SUM")) return eoSUM;
    if (SameText(name, "AVG")) return eoAVG;
    if (SameText(name, "MIN")) return eoMIN;
    if (SameText(name, "MAX")) return eoMAX;
    if (SameText(name, "COUNT")) return eoCOUNT;
    return eoNOTDEFINED;
}

}  // namespace veldor::engine
