// A table's index file in a temporary directory, for the index tests.
#pragma once

#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/support_functions.h"
#include "tests/storage/index_test_util.h"

#include <functional>
#include <memory>

namespace veldor::test {

// Gives an index test a real index file on disk and turns an engine exception into a number to
// compare: the error's code, or 0 when the work ends without one; exceptions of other types pass
// through. Create must run first, because saving, reopening and key lookup use the file object it
// makes. Save and Reopen then push changes to disk and go on through a fresh object over the same
// table.
inline std::uint16_t ErrorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const engine::EVELDOREngineError& error) {
        return error.Code();
    }
    return 0;
}

class IndexFixture {
public:
    explicit IndexFixture(std::vector<engine::TFieldDefinition> fields) : table(std::move(fields)) {}

    std::filesystem::path Path() const { return dir / "BOOKS.IDX"; }

    engine::TSupportFunctionsScope support;

    void Create(const std::vector<IndexShape>& shapes) {
        file = std::make_unique<engine::TIndexFile>(&table);
        file->SetFileName(Path().string());
        file->CreateFile();
        bool primary = false;
        for (const IndexShape& shape : shapes) {
            if (shape.name.empty()) {
                file->AddPrimaryIndex(MakeIndex(shape));
                primary = true;
            } else {
                file->AddSecondaryIndex(MakeIndex(shape));
            }
        }
        if (!primary) file->SetNoPrimaryIndex(true);
        file->WriteHeader(true);
    }

    void Save() {
        file->FlushPageBuffers();
        file->WriteHeader(false);
    }

    void Reopen() {
        Save();
        file->CloseFile();
        file = std::make_unique<engine::TIndexFile>(&table);
        file->SetFileName(Path().string());
        file->OpenFile();
    }

    // Key helpers and a cursor over the index in `slot`.
    engine::TIndexKeys Keys(std::uint8_t slot, std::uint16_t language = 0) const {
        if (slot == engine::kDeletedIndexSlot) return engine::TIndexKeys::DeletedIndex();
        const engine::TIndexDefinition d = file->GetIndexDefinition(slot);
        return engine::TIndexKeys(d, slot, table.KeyFields(d), language, 0);
    }

    // Members are destroyed in reverse order, so file goes first, while the table it points to and
    // the directory still exist.
    TempDir dir;
    FakeIndexTable table;
    std::unique_ptr<engine::TIndexFile> file;
};

// A cursor whose keys live with it.
class KeyCursor : public engine::TIndexKeysCursor {
public:
    // Bases are constructed before members, so the base gets a reference to keys_ before it holds
    // a value; the base constructor must not read it.
    explicit KeyCursor(engine::TIndexKeys keys) : engine::TIndexKeysCursor(keys_), keys_(std::move(keys)) {}
    const engine::TIndexKeys& Keys() const { return keys_; }

private:
    engine::TIndexKeys keys_;
};

}  // namespace veldor::test
