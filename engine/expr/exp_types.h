// The small value tables of the expression language: node classes,
// operators, parse options, and the field type and subtype codes that a
// node's DataType and SubType carry. Operator ordinals are stored in nodes
// and compared in ranges (eoEQ..eoLE are the comparisons, eoEXTRACTYEAR..
// eoEXTRACTSECOND the extract parts), so their order must not change.
#pragma once

#include "engine/storage/field_types.h"

#include <cstdint>

namespace veldor::engine {

enum TExpNodeClass : std::uint8_t {
    enNULL = 0,
    enUNARY = 1,
    enBINARY = 2,
    enCOMPARE = 3,
    enFIELD = 4,
    enCONST = 5,
    enTUPLE = 6,
    enCONTINUE = 7,
    enUDF = 8,
    enLIST = 9,
    enFUNC = 10,
    enLISTELEM = 11,
    enEXTBINARY = 12,
};

enum TExpOperator : std::uint8_t {
    eoNOTDEFINED,
    eoISBLANK,
    eoNOTBLANK,
    eoEQ,
    eoNE,
    eoGT,
    eoLT,
    eoGE,
    eoLE,
    eoNOT,
    eoAND,
    eoOR,
    eoTUPLE,
    eoFIELD,
    eoCONST,
    eoMINUS,
    eoPLUS,
    eoADD,
    eoSUB,
    eoMUL,
    eoDIV,
    eoMOD,
    eoREM,
    eoSUM,
    eoCOUNT,
    eoMIN,
    eoMAX,
    eoAVG,
    eoCONT,
    eoUDF,
    eoCONTINUE,
    eoLIKE,
    eoIN,
    eoSUBIN,
    eoLIST,
    eoUPPER,
    eoLOWER,
    eoFUNC,
    eoLISTELEM,
    eoASSIGN,
    eoBETWEEN,
    eoNOTBETWEEN,
    eoNOTLIKE,
    eoNOTIN,
    eoNOTSUBIN,
    eoSUBSTRING,
    eoREPLACE,
    eoPOS,
    eoOCCURS,
    eoTRIMLEADING,
    eoTRIMTRAILING,
    eoTRIMBOTH,
    eoCAST,
    eoEXTRACTYEAR,
    eoEXTRACTMONTH,
    eoEXTRACTDAY,
    eoEXTRACTDAYOFWEEK,
    eoEXTRACTHOUR,
    eoEXTRACTMINUTE,
    eoEXTRACTSECOND,
    eoIF,
    eoABS,
    eoROUND,
};
static_assert(eoROUND == 62, "operator ordinals are stored and compared in ranges");

inline bool IsComparison(std::uint8_t op) {
    return op >= eoEQ && op <= eoLE;
}
inline bool IsExtract(std::uint8_t op) {
    return op >= eoEXTRACTYEAR && op <= eoEXTRACTSECOND;
}
inline bool IsAggregate(std::uint8_t op) {
    return op >= eoSUM && op <= eoAVG;
}

enum TParseModifiers : std::uint32_t {
    pmAllowAggregates = 1,
    pmAllowAllFields = 2,
    pmAllowExtPredicates = 4,
    pmAllowParameters = 8,
    pmAllowSubSelects = 16,
};
using TParseOptions = std::uint32_t;

enum TOptimizeLevel : std::uint8_t { olFull = 0, olPartial = 1, olNone = 2 };

enum TJoinType : std::uint8_t {
    jtNone = 0,
    jtInner = 1,
    jtLeftOuter = 2,
    jtRightOuter = 3,
    jtFullOuter = 4,
};

// Field type codes as stored in field definitions.
namespace ft {
constexpr std::uint8_t kUnknown = fldUnknown;  // untyped NULL in an expression
constexpr std::uint8_t kString = fldString;
constexpr std::uint8_t kDate = fldDate;
constexpr std::uint8_t kBlob = fldBlob;
constexpr std::uint8_t kBoolean = fldBoolean;
constexpr std::uint8_t kSmallInt = fldSmallInt;
constexpr std::uint8_t kInteger = fldInteger;
constexpr std::uint8_t kFloat = fldFloat;
constexpr std::uint8_t kBcd = fldBCD;
constexpr std::uint8_t kBytes = fldBytes;
constexpr std::uint8_t kTime = fldTime;
constexpr std::uint8_t kTimestamp = fldTimeStamp;
constexpr std::uint8_t kWord = fldWord;
}  // namespace ft

// Field subtype codes.
namespace fst {
constexpr std::uint8_t kNone = fsbNone;
constexpr std::uint8_t kMoney = fsbMoney;
constexpr std::uint8_t kMemo = fsbMemo;
constexpr std::uint8_t kBinary = fsbBinary;
constexpr std::uint8_t kFormattedMemo = fsbFormattedMemo;
constexpr std::uint8_t kOle = fsbOle;
constexpr std::uint8_t kGraphic = fsbGraphic;
constexpr std::uint8_t kTypedBinary = fsbTypedBinary;
constexpr std::uint8_t kAutoInc = fsbAutoInc;
}  // namespace fst

}  // namespace veldor::engine
