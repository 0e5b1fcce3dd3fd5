// TExpToken is the node of every expression tree: filters, validity checks,
// calculated fields and SQL clauses. A tree owns its Left, Right and Third
// children; Parent, SourceTable and SubQuery are references only. Lists (IN
// values, BETWEEN bounds, later function arguments) chain through Right.
//
// Nodes are never deleted while the process runs: they come from the process
// pool TExpTokenStack and go back to it (GetNewExpTokenInstance,
// ReturnExpTokenInstance, FreeExpressionTokens). TExpTokenPtr holds a whole
// subtree and gives it back to the pool when it goes out of scope, so a
// parse or evaluation that raises loses no node.
#pragma once

#include "engine/expr/exp_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

class TExpToken;

// Largest value a node holds (a BLOB's length is a signed 32-bit count).
constexpr std::uint64_t kMaxValueSize = 0x7FFFFFFF;

// Deepest expression tree accepted. Every recursive walk (parse, verify,
// evaluate, copy, compare, filter rewriting) runs in under 512 KB of stack
// at this depth (the depth tests measure it on a 1 MB thread stack: about
// 1.5 KB a level at most in the normal build, 10 KB under AddressSanitizer,
// whose build therefore accepts fewer levels). Chained list
// items (IN values, BETWEEN bounds, function and type arguments) do not
// count as depth.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMaxExpressionDepth = 32;
#else
constexpr std::size_t kMaxExpressionDepth = 256;
#endif

// The sub-select behind an enTUPLE node. The SQL statement layer implements
// it; the node only refers to it (the statement owns its queries).
class TExpSubQuery {
public:
    virtual ~TExpSubQuery() = default;
    virtual int GetResultColumnCount() const = 0;
    // Resolves the single result column and copies its type data into `column`.
    virtual bool VerifyResultColumn(TExpToken& column) = 0;
    // True when the query's result holds a row whose column equals `value`.
    virtual bool ContainsValue(const TExpToken& value) = 0;
};

class TExpToken {
public:
    static constexpr std::uint32_t kInitialValueCapacity = 251;
    static constexpr std::uint32_t kValueGrowthStep = 255;
    static constexpr std::size_t kMaxNameLength = 255;
    // A node going back to the pool keeps a value buffer only up to this
    // size, so one large value does not make every later reuse slow.
    static constexpr std::uint32_t kPooledValueCapacity = 1024;

    TExpToken();
    TExpToken(const TExpToken&) = delete;
    TExpToken& operator=(const TExpToken&) = delete;
    virtual ~TExpToken() = default;

    void Initialize();
    // Copies every field including the links (not the children themselves).
    void Copy(const TExpToken& from);
    bool Compare(const TExpToken& other) const;

    // The buffer only grows (in growth steps), so reused nodes stop
    // allocating once they have seen their largest value. Sizes are taken
    // in 64 bits: above kMaxValueSize, or when the heap has no room, the
    // engine's out-of-memory error is raised.
    void ResizeValueBuffer(std::uint64_t size);
    void SetDataSize(std::uint64_t size);
    // Drops a buffer above the pooled size (the next Initialize gives the
    // node a fresh one of the initial size).
    void TrimValueBuffer();

    std::uint8_t* Value() { return value_.get(); }
    const std::uint8_t* Value() const { return value_.get(); }
    std::uint32_t ValueCapacity() const { return valueCapacity_; }
    // The bytes of the value that the buffer really holds (DataSize may be
    // a declared size larger than any value seen so far).
    std::uint32_t ValueBytes() const {
        return DataSize < valueCapacity_ ? DataSize : valueCapacity_;
    }
    // The value as a zero-terminated string.
    const char* AsCString() const { return reinterpret_cast<const char*>(value_.get()); }
    // The string value up to its first zero, never past the buffer (a
    // damaged value may fill its buffer without a terminating zero).
    std::string_view AsStringView() const;
    // Stores text as a string value (DataSize = length + 1).
    void SetStringValue(std::string_view text);
    void ZeroValue();

    void SetFieldName(std::string_view name);
    void SetTableName(std::string_view name);

    std::string Text;
    TExpNodeClass NodeClass = enNULL;
    TExpOperator Operator = eoNOTDEFINED;
    TOptimizeLevel OptimizeLevel = olNone;
    TJoinType JoinType = jtNone;
    std::string FieldName;
    std::uint16_t FieldNumber = 0;
    std::string TableName;
    const void* SourceTable = nullptr;
    TExpSubQuery* SubQuery = nullptr;
    bool IsNull = false;
    bool IsParameter = false;
    std::uint16_t PartialLength = 0;
    bool NoCase = false;
    std::uint8_t DataType = 0;
    std::uint8_t SubType = 0;
    std::uint32_t DataSize = 0;
    std::uint8_t Scale = 0;
    bool FromString = false;
    std::uint8_t SavedDataType = 0;
    std::uint8_t SavedSubType = 0;
    std::uint32_t SavedDataSize = 0;
    std::uint8_t SavedScale = 0;
    TExpToken* Parent = nullptr;
    TExpToken* Left = nullptr;
    TExpToken* Right = nullptr;
    TExpToken* Third = nullptr;

private:
    std::unique_ptr<std::uint8_t[]> value_;
    std::uint32_t valueCapacity_ = 0;
};

// The process-wide node pool. Take and return are guarded by its own lock.
class TExpTokenStack {
public:
    static constexpr std::size_t kInitialCapacity = 1024;

    TExpTokenStack();
    ~TExpTokenStack();
    TExpTokenStack(const TExpTokenStack&) = delete;
    TExpTokenStack& operator=(const TExpTokenStack&) = delete;

    TExpToken* GetNewExpTokenInstance();
    void ReturnExpTokenInstance(TExpToken*& token);

    std::size_t GetFreeCount() const;
    // Nodes ever constructed by the pool; flat once the pool covers demand.
    std::size_t GetCreatedCount() const;

private:
    mutable std::mutex lock_;
    std::vector<TExpToken*> free_;
    std::size_t created_ = 0;
};

TExpTokenStack& GetExpTokenStack();

TExpToken* GetNewExpTokenInstance();
void ReturnExpTokenInstance(TExpToken*& token);

// Gives a whole subtree back to the pool and sets the reference to null.
// Works without recursion, so any tree can be given back.
void FreeExpressionTokens(TExpToken*& tree);

// The depth of a tree, counted without recursion: a child adds a level, an
// item chained to the previous list item does not. Stops counting once
// `limit` is passed (returns limit + 1).
std::size_t ExpressionDepth(const TExpToken* tree, std::size_t limit = kMaxExpressionDepth);

struct TExpTokenFree {
    void operator()(TExpToken* tree) const { FreeExpressionTokens(tree); }
};
using TExpTokenPtr = std::unique_ptr<TExpToken, TExpTokenFree>;

inline TExpTokenPtr NewExpToken() {
    return TExpTokenPtr(GetNewExpTokenInstance());
}

TExpToken* CopyExpressionTokens(const TExpToken* tree);
bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b);
TExpToken* GetFieldToken(TExpToken* node);
bool IsUpperField(const TExpToken* node);
TExpOperator GetOperatorForAggregate(std::string_view name);

}  // namespace veldor::engine
