// The statement directory over an engine directory.
#include "engine/sql/query_directory.h"

#include "engine/storage/data_session.h"

namespace veldor::engine {

// Path, language and sort are asked of the engine directory and its session on each call; nothing
// is cached here, so the session remains the one source.
std::string TEngineQueryDirectory::GetDirectoryPath() const {
    return directory_.GetLocalPath();
}

TLanguageID TEngineQueryDirectory::GetSessionLanguageID() const {
    return static_cast<TLanguageID>(directory_.GetSession().LanguageID);
}

TSortID TEngineQueryDirectory::GetSessionSortID() const {
    return static_cast<TSortID>(directory_.GetSession().SortID);
}

}  // namespace veldor::engine
