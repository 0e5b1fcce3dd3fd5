// Naming of source tables.
#include "engine/sql/source_table.h"

#include "engine/text/text_util.h"

namespace veldor::engine {

namespace {

constexpr std::size_t kMaxTableName = 255;

// Either separator may start a path component: texts written for the
// original platform use "\".
std::size_t LastSeparator(std::string_view name) {
    return name.find_last_of("\\/");
}

std::string WithoutExtension(std::string_view fileName) {
    // Cuts at the last dot only: "orders.old.dat" gives "orders.old". The caller has already
    // removed the path, so a dot in a directory name does no harm.
    const std::size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

}  // namespace

void TSourceTable::SetTableName(std::string_view name, bool inMemory,
                                std::string_view directoryPath) {
    if (Cursor != nullptr) return;
    InMemory = inMemory;
    // For "data\orders.dat" the path becomes "data\", with its separator kept, the file name
    // "orders.dat" and the default correlation name "orders".
    const std::size_t separator = LastSeparator(name);
    const std::string_view fileName =
        separator == std::string_view::npos ? name : name.substr(separator + 1);
    TableFileName = CutText(fileName, kMaxTableName);
    if (inMemory)
        TablePath = kMemoryDirectory;
    else if (separator != std::string_view::npos)
        TablePath = CutText(name.substr(0, separator + 1), kMaxTableName);
    else
        TablePath = CutText(directoryPath, kMaxTableName);
    // An alias survives a later SetTableName, so the two setters may be called in either order.
    if (!aliasGiven_) CorrelationName = WithoutExtension(TableFileName);
}

void TSourceTable::SetAliasName(std::string_view alias) {
    if (Cursor != nullptr) return;
    CorrelationName = CutText(alias, kMaxTableName);
    aliasGiven_ = true;
}

}  // namespace veldor::engine
