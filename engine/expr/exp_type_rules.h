// Operand and result type rules of the expression operators. "Numeric" is
// smallint, integer, float, BCD and word; "string" includes a memo BLOB;
// type 0 is the untyped NULL keyword.
#pragma once

#include <cstdint>

namespace veldor::engine {

bool CheckUnaryTypes(std::uint8_t op, std::uint8_t type);
bool CheckBinaryTypes(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubType,
                      std::uint8_t rightType, std::uint8_t rightSubType);
bool CheckCastTypes(std::uint8_t targetType, std::uint8_t sourceType);

std::uint8_t GetUnaryResultDataType(std::uint8_t op, std::uint8_t type);
std::uint8_t GetUnaryResultSubType(std::uint8_t op, std::uint8_t type, std::uint8_t subType);
// Memo results are reported as BLOB with GetBinaryResultSubType giving memo.
std::uint8_t GetBinaryResultDataType(std::uint8_t op, std::uint8_t leftType,
                                     std::uint8_t rightType);
std::uint8_t GetBinaryResultSubType(std::uint8_t op, std::uint8_t leftType,
                                    std::uint8_t leftSubType, std::uint8_t rightType,
                                    std::uint8_t rightSubType);

}  // namespace veldor::engine
