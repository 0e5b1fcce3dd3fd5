// The data-access layer's enumerations: field types in the platform's order,
// dataset states and the option sets of indexes, locates and filters.
#pragma once

#include <cstdint>

namespace veldor::platform {

enum TFieldType : int {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid
};

// Whether values of the type live outside the record and are read as streams.
bool IsBlobFieldType(TFieldType type);
// Whether a value of the type is text of a declared size.
bool IsStringFieldType(TFieldType type);

// Data fields hold the table's values; calculated fields are computed by the
// application (OnCalcFields) and live only in the dataset's record buffers.
enum TFieldKind : int { fkData, fkCalculated };

enum TDataSetState : int {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue
};

enum TGetMode : int { gmCurrent, gmNext, gmPrior };
enum TGetResult : int { grOK, grBOF, grEOF, grError };

// Option sets are bit masks.
enum TIndexOption : std::uint8_t {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16
};
using TIndexOptions = std::uint8_t;

enum TLocateOption : std::uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = std::uint8_t;

enum TFilterOption : std::uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = std::uint8_t;

enum TBlobStreamMode : int { bmRead, bmWrite, bmReadWrite };

// What an error event tells the failing operation to do.
enum TDataAction : int { daFail, daAbort, daRetry };

// What a dataset tells its data links.
enum TDataEvent : int {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, deActiveChanged
};

}  // namespace veldor::platform
