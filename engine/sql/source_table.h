// One table of a FROM list or JOIN: where its files are and the correlation
// name the statement calls it by. Preparation opens its cursor in its
// directory (both set there, owned by the session layer until the execution
// side takes them over); once a cursor is open the names no longer change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

class TDataCursor;
class TDataDirectory;

class TSourceTable {
public:
    TSourceTable();
    ~TSourceTable();
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

    // The directory name of in-memory tables.
    static constexpr std::string_view kMemoryDirectory = "Memory";

    // MEMORY tables keep only the last path component of the name; a name
    // with a directory is split into path and file name; any other name
    // lies in `directoryPath`. The table's correlation name defaults to the
    // file name without its extension.
    void SetTableName(std::string_view name, bool inMemory, std::string_view directoryPath);
    void SetAliasName(std::string_view alias);

    std::uint16_t Ordinal = 0;
    bool InMemory = false;
    std::string TablePath;
    std::string TableFileName;
    std::string CorrelationName;
    TDataCursor* Cursor = nullptr;
    TDataDirectory* Directory = nullptr;

    // Execution: the cursor opened read-only in `Directory` (taken from the
    // session and given back with the table), and one record of it.
    // `statementDirectory` serves tables of the statement's own path.
    using TAskPassword = bool (*)(void* context, const std::string& table,
                                  std::string& password);
    void OpenSourceTable(TDataDirectory& statementDirectory, void* passwordContext,
                         TAskPassword askPassword);
    void CloseSourceTable();
    std::uint16_t JoinLevel = 0;
    std::vector<std::uint8_t> RecordBuffer;

private:
    bool aliasGiven_ = false;
    std::unique_ptr<TDataCursor> ownedCursor_;
    bool ownsDirectory_ = false;
};

}  // namespace veldor::engine
