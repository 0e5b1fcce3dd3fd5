// Opening and closing the cursor of a source table.
#include "engine/sql/source_table.h"

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/file_names.h"

namespace veldor::engine {

// Constructor and destructor are defined here because the header only declares TDataCursor, and
// destroying the unique_ptr needs the complete type.
TSourceTable::TSourceTable() = default;

TSourceTable::~TSourceTable() {
    CloseSourceTable();
}

// A table in the statement's own path shares its directory; any other path
// is opened in the same session and given back on close.
void TSourceTable::OpenSourceTable(TDataDirectory& statementDirectory, void* passwordContext,
                                   TAskPassword askPassword) {
    // An open table stays as it is; only CloseSourceTable makes it possible to open it again.
    if (Cursor != nullptr) return;
    TDataSession& session = statementDirectory.GetSession();
    if (InMemory) {
        Directory = session.OpenDataDirectory(kMemoryDirectoryName, {});
        ownsDirectory_ = true;
    } else if (TablePath.empty() || AddBS(TablePath) == statementDirectory.GetLocalPath()) {
        Directory = &statementDirectory;
    } else {
        Directory = session.OpenDataDirectory(TablePath, TablePath);
        ownsDirectory_ = true;
    }
    auto cursor = std::make_unique<TDataCursor>(Directory);
    cursor->SetTableName(TableFileName);
    cursor->SetReadOnly(true);
    cursor->SetInMemory(InMemory);
    cursor->SetIsSourceTable(true);
    if (askPassword != nullptr) {
        // The callback holds its own copy of the table name but refers to the session, which
        // therefore has to outlive the cursor.
        const std::string table = TableFileName;
        cursor->SetPasswordCallback(passwordContext, [askPassword, table, &session](void* context) {
            std::string password;
            if (!askPassword(context, table, password)) return false;
            // The password goes to the session, not to the cursor; returning true reports that one
            // was supplied.
            session.AddPassword(password);
            return true;
        });
    }
    try {
        cursor->OpenCursor();
    } catch (...) {
        // The cursor was built on Directory, so it is destroyed before the directory is given
        // back. ownedCursor_ is still empty here, and CloseSourceTable has just the directory to
        // undo.
        cursor.reset();
        CloseSourceTable();
        throw;
    }
    cursor->SetIndexPos(kNoIndex);
    RecordBuffer.assign(cursor->GetRecordSize(), 0);
    ownedCursor_ = std::move(cursor);
    Cursor = ownedCursor_.get();
}

void TSourceTable::CloseSourceTable() {
    // The cursor goes before its directory. A directory borrowed from the statement is merely
    // forgotten, and a repeated call finds nothing left to do.
    ownedCursor_.reset();
    Cursor = nullptr;
    if (ownsDirectory_ && Directory != nullptr)
        Directory->GetSession().CloseDataDirectory(Directory);
    ownsDirectory_ = false;
    Directory = nullptr;
}

}  // namespace veldor::engine
