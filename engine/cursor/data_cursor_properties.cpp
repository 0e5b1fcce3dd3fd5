// TDataCursor: table properties, which a closed cursor answers too by
// opening the table read-only for the moment of the question.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/block.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/file_names.h"

namespace veldor::engine {

// This cursor becomes a read-only look at the table `closed` names, asking
// for passwords as `closed` would.
void TDataCursor::OpenAsProbeOf(const TDataCursor& closed) {
    tableName_ = closed.tableName_;
    readOnly_ = true;
    openingForRepair_ = true;
    passwordCallback_ = closed.passwordCallback_;
    passwordContext_ = closed.passwordContext_;
    OpenCursor();
}

// `answer` applied to the open table, or to a probe's when closed (its
// destructor closes it when the answer throws).
template <typename Answer>
auto TDataCursor::FromTable(Answer answer) {
    if (isOpen_) return answer(*table_);
    TDataCursor probe(directory_);
    probe.OpenAsProbeOf(*this);
    auto result = answer(*probe.table_);
    probe.CloseCursor(true);
    return result;
}

TDataHeader TDataCursor::GetDataHeader() {
    return FromTable([](TDataTable& table) { return table.GetDataHeader(); });
}

std::uint16_t TDataCursor::GetLanguageID() {
    return static_cast<std::uint16_t>(GetDataHeader().GetLanguageId());
}

std::uint16_t TDataCursor::GetSortID() { return GetDataHeader().GetSortId(); }
std::uint16_t TDataCursor::GetUserMajorVersion() { return GetDataHeader().GetUserMajorVersion(); }
std::uint16_t TDataCursor::GetUserMinorVersion() { return GetDataHeader().GetUserMinorVersion(); }
std::string TDataCursor::GetVersionNum() { return VersionToStr(GetDataHeader().GetVersion()); }
std::uint32_t TDataCursor::GetBlobBlockSize() { return GetDataHeader().GetBlobBlockSize(); }

std::uint32_t TDataCursor::GetBlobBlockBufferSize() {
    const std::uint32_t size = GetBlobBlockSize();
    return size > kBlockHeaderSize ? size - kBlockHeaderSize : 0;
}

bool TDataCursor::GetEncrypted() { return GetDataHeader().GetEncrypted(); }
double TDataCursor::GetLastUpdated() { return GetDataHeader().GetLastUpdated(); }
std::int32_t TDataCursor::GetLastRecordID() { return GetDataHeader().GetLastRecordId(); }

std::string TDataCursor::GetPassword() {
    return FromTable([](TDataTable& table) { return table.DataFile().GetPassword(); });
}

std::string TDataCursor::GetDescription() {
    return FromTable([](TDataTable& table) { return table.DataFile().GetDescription(); });
}

}  // namespace veldor::engine
