// Binding parameter values from a record laid out by field definitions.
#include "engine/sql/query_statement.h"

#include "engine/expr/exp_values.h"
#include "engine/sql/select_messages.h"
#include "engine/storage/engine_error.h"

#include <cstring>

namespace veldor::engine {

namespace {

// A BLOB slot: a 32-bit length, then the address of the bytes.
constexpr std::size_t kBlobLengthSize = 4;
// The address follows the length without padding, so a slot takes 4 + 8 = 12 bytes where pointers
// have 8 bytes. The address may be unaligned and has to be read with memcpy.
constexpr std::size_t kBlobSlotValueSize = kBlobLengthSize + sizeof(const std::uint8_t*);
constexpr std::size_t kNullFlagSize = 1;

[[noreturn]] void RaiseParameterError() {
    RaiseError(ec::kSqlError, {}, {}, {}, sqlmsg::kInternalParameterError);
}

}  // namespace

void TQueryStatement::SetStatementParameters(std::span<const TFieldDefinition> definitions,
                                             std::span<const std::uint8_t> record) {
    // Fewer definitions than parameters are accepted, and the remaining parameters keep what they
    // had. An error in a later slot leaves the earlier ones already bound.
    if (definitions.size() > Parameters.size()) RaiseParameterError();
    for (std::size_t i = 0; i < definitions.size(); ++i)
        BindParameter(*Parameters[i], definitions[i], record);
}

void TQueryStatement::BindParameter(TExpToken& node, const TFieldDefinition& definition,
                                    std::span<const std::uint8_t> record) const {
    const bool blob = definition.GetType() == ft::kBlob;
    const std::size_t offset = definition.GetOffset();
    const std::size_t valueSize = blob ? kBlobSlotValueSize : definition.GetStorageSize();
    // The offset is tested first so that the unsigned subtraction cannot wrap. With a 15-byte
    // record and offset 10, five bytes remain, which just fits the null flag and a 4-byte value.
    if (offset > record.size() || record.size() - offset < kNullFlagSize + valueSize)
        RaiseParameterError();
    const std::uint8_t* slot = record.data() + offset;
    const std::uint8_t* value = slot + kNullFlagSize;
    std::size_t size = valueSize;
    if (blob) {
        // From here size and value describe the caller's BLOB bytes instead of the slot. A
        // negative length turns into 2^31 or more through the cast.
        size = static_cast<std::uint32_t>(ReadInt32(value));
        std::memcpy(&value, value + kBlobLengthSize, sizeof value);
        if (size > kMaxValueSize || (value == nullptr && size > 0)) RaiseParameterError();
    }
    node.DataType = definition.GetType();
    node.SubType = definition.GetSubtype();
    node.Scale = definition.GetDecimals();
    // A zero flag byte means null; the value bytes are copied all the same.
    node.IsNull = slot[0] == 0;
    // One byte more keeps a string value terminated.
    node.ResizeValueBuffer(size + 1);
    node.ZeroValue();
    if (size > 0) std::memcpy(node.Value(), value, size);
    // The extra terminating byte is not counted.
    node.DataSize = static_cast<std::uint32_t>(size);
}

}  // namespace veldor::engine
