// TDataCursor::RestructureTable: a header change in place, an index
// rebuild (index_operations.cpp) or a full rebuild into a new table that
// then takes the old one's place.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/session_password.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"
#include "engine/storage/record.h"

#include <cstring>

namespace veldor::engine {

namespace {

// Works out how much of a table a requested structure really changes and does no more than that.
// RestructureTable opens the cursor, compares the request with CurrentStructure and picks the
// header, index or full path; RebuildIndexes goes straight to the index path with the current
// structure. Once opened, the cursor is closed again on each path, after a failure too. A full
// rebuild copies the live records into a temporary table through a second cursor and closes both
// before FinishRebuild runs.
enum class TRestructureKind { HeaderOnly, Indexes, Full };

}  // namespace

void TDataCursor::RestructureTable(TTableStructure& structure, bool noBackup) {
    CheckMaintenance(false);
    OpenCursor();
    try {
        // The placeholder is turned into the real number first, as both the header update and the
        // full rebuild write this field as given.
        if (structure.lastRecordId == kKeepLastRecordID) structure.lastRecordId = GetLastRecordID();
        if (structure.indexes.empty()) structure.indexes.emplace_back();
        VerifyStructureInformation(structure);
        const TTableStructure current = CurrentStructure();
        TRestructureKind kind = TRestructureKind::HeaderOnly;
        bool full = structure.encrypted != current.encrypted ||
                    structure.blobBlockSize != current.blobBlockSize ||
                    structure.languageId != current.languageId ||
                    structure.sortId != current.sortId ||
                    structure.fields.size() != current.fields.size();
        // The field counts were compared above, and a difference has already set `full`, so the
        // loop never indexes past the shorter list.
        for (std::size_t i = 0; !full && i < structure.fields.size(); ++i)
            full = FieldDefinitionHasChanged(current.fields[i], structure.fields[i]);
        if (full) {
            kind = TRestructureKind::Full;
        } else {
            bool changed = structure.indexes.size() != current.indexes.size();
            for (std::size_t i = 0; !changed && i < structure.indexes.size(); ++i)
                changed = IndexDefinitionHasChanged(current.indexes[i], structure.indexes[i],
                                                    current.fields, structure.fields);
            if (changed) kind = TRestructureKind::Indexes;
        }
        if (kind == TRestructureKind::Full) {
            FullRebuild(structure, noBackup);  // closes the cursor
            return;
        }
        if (kind == TRestructureKind::Indexes) IndexRebuild(structure, noBackup, false);
        else {
            // The definitions are written even though nothing counted as a change: details the
            // comparisons pass over may still differ. Field positions start at 1, index slots at
            // 0.
            for (std::size_t i = 0; i < structure.fields.size(); ++i)
                table_->DataFile().UpdateFieldDefinitionByPos(static_cast<std::uint16_t>(i + 1),
                                                              structure.fields[i]);
            for (std::size_t i = 0; i < structure.indexes.size(); ++i)
                table_->IndexFile().UpdateIndexDefinition(static_cast<std::uint8_t>(i),
                                                          structure.indexes[i]);
            table_->UpdateDataHeader(structure.password, structure.description,
                                     structure.lastRecordId, structure.userMajorVersion,
                                     structure.userMinorVersion);
            table_->FlushBuffers(false, true, true);
        }
    } catch (...) {
        CloseCursor(true);
        throw;
    }
    CloseCursor(true);
}

void TDataCursor::RebuildIndexes(bool noBackup) {
    CheckMaintenance(false);
    OpenCursor();
    try {
        TTableStructure structure = CurrentStructure();
        IndexRebuild(structure, noBackup, true);
    } catch (...) {
        CloseCursor(true);
        throw;
    }
    CloseCursor(true);
}

// The new table is built in the temporary directory record by record;
// the old one is replaced only when every record was carried over or the
// data-lost callback agreed to each loss. The old files stay open (and so
// locked against other processes) until the new ones are complete.
void TDataCursor::FullRebuild(TTableStructure& structure, bool noBackup) {
    // For each new field, the number of the old field it takes its value from, 0 meaning none.
    // With 3 old fields and requested numbers 3, 1, 0, 9 the list becomes 3, 1, 0, 0. It is read
    // from `structure`, while ResetFieldNumbers below works on the copy.
    std::vector<std::uint16_t> sources(structure.fields.size(), 0);
    for (std::size_t i = 0; i < structure.fields.size(); ++i) {
        const std::uint16_t number = structure.fields[i].GetNumber();
        if (number >= 1 && number <= GetPhysicalFieldCount()) sources[i] = number;
    }
    TTableStructure built = structure;
    ResetFieldNumbers(built.fields, built.indexes);
    TDataSession& session = directory_->GetSession();
    TDataDirectory* temporary = inMemory_
                                    ? session.OpenDataDirectory(kMemoryDirectoryName, "")
                                    : session.OpenDataDirectory("", session.GetPrivateDirectory());
    const std::string name = temporary->GetTempDataTableName(inMemory_);
    const TSessionPassword password(session, TrimName(built.password), built.encrypted);
    std::unique_ptr<TDataCursor> target;
    bool completed = true;
    try {
        target = CreateRebuildTable(*temporary, name, built);
        TDataFile& data = table_->DataFile();
        const std::int32_t used = data.GetPhysicalRecordsUsed();
        std::vector<std::uint8_t> record(recordSize_, 0);
        // Kept outside the loop so that what CopyRecordInto sets for one record still holds for
        // the next.
        bool stopAsking = false;
        for (std::int32_t number = 1; number <= used && completed; ++number) {
            {
                // The record is copied out and the hold ends with this block, before
                // CopyRecordInto works on the other table. A deleted record is skipped, and so is
                // its progress report.
                TRecordHold stored(data, number);
                if (stored.Get() == nullptr) Raise(ec::kRecordBuffersCorrupt);
                if (stored->GetIsDeleted()) continue;
                std::memcpy(record.data(), stored->GetRecordBufferPtr(), stored->GetRecordSize());
            }
            completed = CopyRecordInto(*target, record.data(), sources, stopAsking);
            ReportProgress(restructureProgress_, number, used);
        }
        if (completed) {
            target->GetTable()->UpdateDataHeader(TrimName(built.password), built.description,
                                                 built.lastRecordId, built.userMajorVersion,
                                                 built.userMinorVersion);
            target->CloseCursor(true);
            CloseCursor(true);
            FinishRebuild(*temporary, name, noBackup);
        }
    } catch (...) {
        // The target cursor goes first, since it works on the temporary table that is deleted
        // next.
        target.reset();
        temporary->DeleteDataTable(name, inMemory_);
        session.CloseDataDirectory(temporary);
        throw;
    }
    target.reset();
    // A refused loss leaves the old table in place: only the new one is deleted. The completed
    // case has already closed the cursor above.
    if (!completed) {
        CloseCursor(true);
        temporary->DeleteDataTable(name, inMemory_);
    }
    session.CloseDataDirectory(temporary);
}

}  // namespace veldor::engine
