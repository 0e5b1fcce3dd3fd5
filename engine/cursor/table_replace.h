// Swapping a rebuilt table's files in place of a table's files so that a
// failure at any step leaves one whole table under the table's name.
#pragma once

#include <string>

namespace veldor::engine {

// Puts the table files built at `builtPath` (full path without extension; .DAT, plus .IDX/.BLB when present)
// in place of the table at `tablePath`: new files are first moved/copied into the table's directory under
// temporary names, the old files renamed to backup names, the new ones renamed in, and only then the backups
// deleted (kept when `keepBackup`). Any failure before the last rename puts everything back as it was.
void ReplaceTableFiles(const std::string& builtPath, const std::string& tablePath, bool keepBackup);

}  // namespace veldor::engine
