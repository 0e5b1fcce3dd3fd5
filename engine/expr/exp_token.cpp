// Expression nodes, the node pool and the tree routines over it.
#include "engine/expr/exp_token.h"

#include "engine/storage/engine_error.h"
#include "engine/text/text_util.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace veldor::engine {

// Keeps expression nodes in circulation and walks the trees built from them. A node is taken from
// a locked free list and reset, or constructed when the list is empty; on its return an oversized
// value buffer is dropped before the node is listed again. A node's value lives in a growing byte
// buffer, whose capacity and DataSize are separate numbers, so reads are limited to the smaller
// one. Freeing and depth counting work without recursion, while copying and comparing loop along
// Right and recurse into Left and Third.
TExpToken::TExpToken() {
    ResizeValueBuffer(kInitialValueCapacity);
}

void TExpToken::ResizeValueBuffer(std::uint64_t size) {
    // The test for a buffer matters for size 0 on a trimmed node, which would otherwise be left
    // without one.
    if (size <= valueCapacity_ && value_) return;
    if (size > kMaxValueSize) RaiseError(ec::kOutOfMemory);
    // Grow in whole steps from the present capacity, computed in 64 bits.
    std::uint64_t capacity = valueCapacity_ == 0 ? size : valueCapacity_;
    // The shortfall is rounded up to whole steps: from 251 to a size of 300 it is 49, which makes
    // one step of 255 and a capacity of 506.
    if (capacity < size)
        capacity += (size - capacity + kValueGrowthStep - 1) / kValueGrowthStep * kValueGrowthStep;
    // Rounding up may pass the limit although the size itself does not; the exact size is used
    // then.
    if (capacity > kMaxValueSize) capacity = size;
    // The empty parentheses zero the new bytes, so what lies beyond the copied old value is
    // defined. With nothrow a failed allocation gives null and ends in the engine's own error.
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]());
    if (!grown) RaiseError(ec::kOutOfMemory);
    if (value_) std::memcpy(grown.get(), value_.get(), valueCapacity_);
    value_ = std::move(grown);
    valueCapacity_ = static_cast<std::uint32_t>(capacity);
}

void TExpToken::TrimValueBuffer() {
    if (valueCapacity_ <= kPooledValueCapacity) return;
    value_.reset();
    // Capacity has to fall with the buffer, because ResizeValueBuffer grows from it and ValueBytes
    // trusts it. At 0 the next Initialize allocates just the initial size.
    valueCapacity_ = 0;
}

void TExpToken::SetDataSize(std::uint64_t size) {
    if (size == DataSize) return;
    // Resizing comes first, so DataSize keeps its old value if this raises. A smaller size leaves
    // the buffer and its bytes as they are.
    ResizeValueBuffer(size);
    DataSize = static_cast<std::uint32_t>(size);
}

void TExpToken::ZeroValue() {
    if (value_) std::memset(value_.get(), 0, valueCapacity_);
}

std::string_view TExpToken::AsStringView() const {
    if (!value_) return {};
    return std::string_view(AsCString(), strnlen(AsCString(), valueCapacity_));
}

// Leaves IsNull and DataType alone; the parser sets them itself for a literal. "abc" gives a
// DataSize of 4.
void TExpToken::SetStringValue(std::string_view text) {
    ResizeValueBuffer(static_cast<std::uint32_t>(text.size() + 1));
    if (!text.empty()) std::memcpy(value_.get(), text.data(), text.size());
    // Written explicitly because a reused buffer may still hold a longer earlier value.
    value_[text.size()] = 0;
    DataSize = static_cast<std::uint32_t>(text.size() + 1);
}

void TExpToken::SetFieldName(std::string_view name) {
    FieldName = CutText(name, kMaxNameLength);
}
void TExpToken::SetTableName(std::string_view name) {
    TableName = CutText(name, kMaxNameLength);
}

// Links are cleared without giving back the nodes behind them, so children must have been returned
// or moved elsewhere before this runs.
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
    // A trimmed node gets a fresh buffer; a kept one is small to clear.
    if (!value_) ResizeValueBuffer(kInitialValueCapacity);
    ZeroValue();
    IsNull = IsParameter = NoCase = FromString = false;
    PartialLength = 0;
    DataType = SubType = Scale = 0;
    DataSize = 0;
    SavedDataType = SavedSubType = SavedScale = 0;
    SavedDataSize = 0;
    Parent = Left = Right = Third = nullptr;
}

// Afterwards both nodes point at the same children. The caller has to replace the links of one of
// them, or the children would go back to the pool twice.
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
    // Only the bytes the source value holds are copied; the rest is zero.
    const std::uint32_t bytes = from.ValueBytes();
    // DataSize may be a declared size above the real buffer: with 4000 declared and 251 held, 251
    // bytes are copied and DataSize still says 4000. The lower bound makes sure that a buffer
    // exists for the memset below.
    ResizeValueBuffer(std::max(bytes, kInitialValueCapacity));
    if (bytes != 0) std::memcpy(value_.get(), from.value_.get(), bytes);
    std::memset(value_.get() + bytes, 0, valueCapacity_ - bytes);
}

// Looks at this node alone; CompareExpressionTokens adds the children. Text is left out, so the
// spelling in the source does not count.
bool TExpToken::Compare(const TExpToken& other) const {
    if (NodeClass != other.NodeClass || Operator != other.Operator ||
        !SameText(FieldName, other.FieldName) || !SameText(TableName, other.TableName) ||
        IsParameter != other.IsParameter || PartialLength != other.PartialLength ||
        NoCase != other.NoCase || DataType != other.DataType || SubType != other.SubType ||
        DataSize != other.DataSize || Scale != other.Scale)
        return false;
    // Value bytes count for constants only; other nodes are settled by the fields above.
    if (NodeClass != enCONST) return true;
    if (IsNull != other.IsNull) return false;
    // DataSize is equal on both sides by now but may exceed either buffer, so the smallest of the
    // three bounds the comparison.
    std::uint32_t size = std::min({DataSize, valueCapacity_, other.valueCapacity_});
    return std::memcmp(value_.get(), other.value_.get(), size) == 0;
}

TExpTokenStack::TExpTokenStack() {
    free_.reserve(kInitialCapacity);
}

// Deletes the nodes on the free list; one still held by a tree is not known here.
TExpTokenStack::~TExpTokenStack() {
    for (TExpToken* token : free_) delete token;
}

TExpToken* TExpTokenStack::GetNewExpTokenInstance() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!free_.empty()) {
            // The node returned last is reused first. Its old contents survive until Initialize,
            // which is why that call cannot be skipped.
            TExpToken* token = free_.back();
            free_.pop_back();
            token->Initialize();
            return token;
        }
        ++created_;
    }
    // Construction runs outside the lock, so a slow allocation does not hold up other threads. The
    // catch covers the node's own memory; its value buffer raises the engine error by itself.
    try {
        return new TExpToken();
    } catch (const std::bad_alloc&) {
        RaiseError(ec::kOutOfMemory);
    }
}

// Returns this one node and ignores its children. Just the caller's pointer is set to null, so a
// node must have a single owner: returned twice, it would be listed twice and end up in two trees.
void TExpTokenStack::ReturnExpTokenInstance(TExpToken*& token) {
    if (token == nullptr) return;
    // Done before taking the lock, so freeing a large buffer does not block the pool.
    token->TrimValueBuffer();
    std::lock_guard<std::mutex> guard(lock_);
    try {
        free_.push_back(token);
    } catch (const std::bad_alloc&) {
        delete token;  // the free list cannot grow: the node is not kept
    }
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
    // Constructed on the first call; the language makes that initialisation safe when several
    // threads arrive together.
    static TExpTokenStack stack;
    return stack;
}

TExpToken* GetNewExpTokenInstance() {
    return GetExpTokenStack().GetNewExpTokenInstance();
}

void ReturnExpTokenInstance(TExpToken*& token) {
    GetExpTokenStack().ReturnExpTokenInstance(token);
}

// Without recursion: a left child is rotated up (the node becomes its right
// child), a third child takes the free left place, and a node with neither
// is returned before moving on to its right child.
void FreeExpressionTokens(TExpToken*& tree) {
    TExpToken* node = tree;
    tree = nullptr;
    while (node != nullptr) {
        // If a has the left child b, and b the right child c, then c becomes a's left child and a
        // becomes b's right child. Next b is returned, and the same step then brings up c.
        if (TExpToken* left = node->Left) {
            node->Left = left->Right;
            left->Right = node;
            node = left;
        } else if (node->Third != nullptr) {
            node->Left = node->Third;
            node->Third = nullptr;
        } else {
            // Must be read before the return: afterwards the pointer is null and another thread
            // may already be reusing the node.
            TExpToken* next = node->Right;
            node->Right = nullptr;
            ReturnExpTokenInstance(node);
            node = next;
        }
    }
}

// Left and Third are copied by recursion, the Right chain in a loop, so a
// long list costs no stack.
TExpToken* CopyExpressionTokens(const TExpToken* tree) {
    TExpTokenPtr root;
    TExpToken* parent = nullptr;
    TExpToken** link = &parent;
    for (const TExpToken* from = tree; from != nullptr; from = from->Right) {
        TExpTokenPtr copy = NewExpToken();
        copy->Copy(*from);
        // Copy brought over the source's links. They are dropped so that the new node ends up
        // owning copies alone.
        copy->Left = copy->Right = copy->Third = nullptr;
        copy->Left = CopyExpressionTokens(from->Left);
        copy->Third = CopyExpressionTokens(from->Third);
        // Children point at their new parent, never into the tree copied from.
        for (TExpToken* child : {copy->Left, copy->Third})
            if (child != nullptr) child->Parent = copy.get();
        if (parent != nullptr) copy->Parent = parent;
        TExpToken* raw = copy.release();
        // The first node goes to root, and later ones hang from the Right link of the node before.
        // Root thus owns the whole chain so far, and a raise further on gives it back.
        if (!root) root.reset(raw);
        else *link = raw;
        parent = raw;
        link = &raw->Right;
    }
    return root.release();
}

// Chains must also end together: the lists 1, 2 and 1, 2, 3 match twice and then differ, because
// one side still has a node.
bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b) {
    for (; a != nullptr && b != nullptr; a = a->Right, b = b->Right) {
        if (!CompareExpressionTokens(a->Left, b->Left) ||
            !CompareExpressionTokens(a->Third, b->Third) || !a->Compare(*b))
            return false;
    }
    return a == nullptr && b == nullptr;
}

namespace {

// Right children that continue a list rather than open a level: the items
// after the first of an IN list or BETWEEN, and the chained arguments of
// SUBSTRING, REPLACE and the data type of CAST.
bool OpensList(const TExpToken& node) {
    if (node.NodeClass == enEXTBINARY)
        return node.Operator == eoIN || node.Operator == eoNOTIN || node.Operator == eoBETWEEN ||
               node.Operator == eoNOTBETWEEN;
    return node.NodeClass == enFUNC &&
           (node.Operator == eoSUBSTRING || node.Operator == eoREPLACE || node.Operator == eoCAST);
}

}  // namespace

std::size_t ExpressionDepth(const TExpToken* tree, std::size_t limit) {
    struct TVisit {
        const TExpToken* node;
        std::size_t depth;
        bool listItem;
    };
    // Open visits wait on the heap, so a tree too deep for the call stack can still be measured.
    std::vector<TVisit> pending;
    if (tree != nullptr) pending.push_back({tree, 1, false});
    std::size_t deepest = 0;
    while (!pending.empty()) {
        const TVisit v = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, v.depth);
        if (deepest > limit) return limit + 1;
        const TExpToken& n = *v.node;
        if (n.Left != nullptr) pending.push_back({n.Left, v.depth + 1, false});
        if (n.Third != nullptr) pending.push_back({n.Third, v.depth + 1, false});
        if (n.Right == nullptr) continue;
        // For x IN (1, 2, 3) the IN node is level 1, and x and the first value are level 2. The
        // other values stay at level 2, so a long list has depth 2.
        if (v.listItem)
            pending.push_back({n.Right, v.depth, true});
        else
            pending.push_back({n.Right, v.depth + 1, OpensList(n)});
    }
    return deepest;
}

// Finds the first field from left to right, or null. Apart from IF, a function is searched in its
// Left argument alone. The result still belongs to the tree and must not be given back separately.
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

// Accepts UPPER directly over a column; with another expression in between the answer is false.
bool IsUpperField(const TExpToken* node) {
    return node != nullptr && node->NodeClass == enFUNC && node->Operator == eoUPPER &&
           node->Left != nullptr && node->Left->NodeClass == enFIELD;
}

// eoNOTDEFINED tells ParseIdentifier to go on and try the name as a function, fixed word or
// column.
TExpOperator GetOperatorForAggregate(std::string_view name) {
    if (SameText(name, "SUM")) return eoSUM;
    if (SameText(name, "AVG")) return eoAVG;
    if (SameText(name, "MIN")) return eoMIN;
    if (SameText(name, "MAX")) return eoMAX;
    if (SameText(name, "COUNT")) return eoCOUNT;
    return eoNOTDEFINED;
}

}  // namespace veldor::engine
