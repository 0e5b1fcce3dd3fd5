// Creating a query's tables with what the directory and cursor offer.
#include "engine/sql/query_table.h"

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"

namespace veldor::engine {

namespace {

// Holds a password in the session while the new table opens; a password
// the session did not know goes again afterwards.
class TSessionPassword {
public:
    TSessionPassword(TDataSession& session, const std::string& password)
        : session_(session), password_(password),
          added_(!password.empty() && !session.CheckForPassword(password)) {
        if (added_) session_.AddPassword(password_);
    }
    ~TSessionPassword() {
        if (added_) session_.DeletePassword(password_);
    }
    TSessionPassword(const TSessionPassword&) = delete;
    TSessionPassword& operator=(const TSessionPassword&) = delete;

private:
    TDataSession& session_;
    std::string password_;
    bool added_;
};

}  // namespace

std::unique_ptr<TDataCursor> CreateQueryTable(TDataDirectory& directory, const std::string& name,
                                              std::vector<TFieldDefinition> fields,
                                              const TQueryTableOptions& options) {
    LayOutFields(fields);
    TTableDefinition definition;
    definition.data.languageId = static_cast<std::int16_t>(options.languageId);
    definition.data.sortId = options.sortId;
    definition.data.fields = std::move(fields);
    definition.data.password = options.password;
    definition.data.encrypted = !options.password.empty();
    TSessionPassword password(directory.GetSession(), options.password);
    TDataTable* table = nullptr;
    const std::int32_t created =
        directory.CreateDataTable(name, definition, options.temporary, options.inMemory, table);
    if (created < 0) RaiseError(static_cast<std::uint16_t>(-created), name);
    auto cursor = std::make_unique<TDataCursor>(&directory);
    cursor->SetTableName(name);
    cursor->SetExclusive(true);
    cursor->SetInMemory(options.inMemory);
    cursor->SetIsTemporary(options.temporary);
    cursor->SetIsResultSet(options.resultSet);
    if (options.temporary && options.inMemory) {
        // A temporary memory file goes with its last handle: the cursor
        // shares the table the creation opened, so the files never lack
        // one, and no other thread can take the name over in between.
        cursor->SetOverrideExclusive(true);
        try {
            cursor->OpenCursor();
        } catch (...) {
            static_cast<void>(directory.CloseDataTable(table, true));
            throw;
        }
        static_cast<void>(directory.CloseDataTable(table, false));
    } else {
        directory.CloseDataTable(table, false);
        cursor->OpenCursor();
    }
    cursor->SetIndexPos(kNoIndex);
    return cursor;
}

}  // namespace veldor::engine
