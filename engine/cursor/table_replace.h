// Swapping a rebuilt table's files in for the old ones without a moment in
// which the table is lost.
#pragma once

#include <string>

namespace veldor::engine {

// Puts the table files built at `builtPath` (full path without extension; .DAT, plus .IDX/.BLB when present)
// in place of the table at `tablePath`: new files first moved/copied into the table's directory under temporary
// names, old files renamed to backup names, new ones renamed in, then backups deleted unless `keepBackup`.
void ReplaceTableFiles(const std::string& builtPath, const std::string& tablePath, bool keepBackup);

}  // namespace veldor::engine
