// What a statement needs of the directory it works in while parsing: the
// path that plain table names live in and the session's language and sort,
// under which dates and numbers in the statement text are read. The session
// layer's directory answers it; preparation opens the source tables through
// the directory itself.
#pragma once

#include "engine/text/language_list.h"

#include <string>

namespace veldor::engine {

class TQueryDirectory {
public:
    virtual ~TQueryDirectory() = default;
    // The local path with its trailing separator ("" for the in-memory directory).
    virtual std::string GetDirectoryPath() const = 0;
    virtual TLanguageID GetSessionLanguageID() const = 0;
    virtual TSortID GetSessionSortID() const = 0;
};

}  // namespace veldor::engine
