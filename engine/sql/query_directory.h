// What a statement needs of the directory it works in while parsing: the
// path that plain table names live in and the session's language and sort,
// under which dates and numbers in the statement text are read. The session
// layer's directory answers it; preparation opens the source tables through
// the directory itself. A directory without an engine directory behind it
// only parses: preparation and execution need one.
#pragma once

#include "engine/text/language_list.h"

#include <string>

namespace veldor::engine {

class TDataDirectory;

class TQueryDirectory {
public:
    virtual ~TQueryDirectory() = default;
    // The local path with its trailing separator ("" for the in-memory directory).
    virtual std::string GetDirectoryPath() const = 0;
    virtual TLanguageID GetSessionLanguageID() const = 0;
    virtual TSortID GetSessionSortID() const = 0;
    virtual TDataDirectory* GetDataDirectory() const { return nullptr; }
};

// The statement directory over an engine directory, with its session's
// language and sort.
class TEngineQueryDirectory : public TQueryDirectory {
public:
    // Not owned; must outlive the statement.
    explicit TEngineQueryDirectory(TDataDirectory& directory) : directory_(directory) {}
    std::string GetDirectoryPath() const override;
    TLanguageID GetSessionLanguageID() const override;
    TSortID GetSessionSortID() const override;
    TDataDirectory* GetDataDirectory() const override { return &directory_; }

private:
    TDataDirectory& directory_;
};

}  // namespace veldor::engine
