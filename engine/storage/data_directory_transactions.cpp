// TDataDirectory: transactions over every open table of the directory.
#include "engine/storage/data_directory.h"

#include "engine/storage/engine_error.h"

#include <exception>

namespace veldor::engine {

void TDataDirectory::StartTransaction() {
    if (inTransaction_) return;
    try {
        for (const auto& table : tables_)
            if (table->GetIsOpen()) table->StartTransaction();
    } catch (...) {
        for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) {
            try {
                (*table)->RollbackTransaction();
            } catch (const EVELDOREngineError&) {
                // The start's own error is the one reported.
            }
        }
        throw;
    }
    inTransaction_ = true;
}

// Every table gets its commit or rollback, last opened first, even when one
// fails; the first failure is raised afterwards.
template <class Work>
static std::exception_ptr ForEachTableBackwards(std::vector<std::unique_ptr<TDataTable>>& tables,
                                                Work&& work) {
    std::exception_ptr first;
    for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
        try {
            work(**table);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    return first;
}

void TDataDirectory::CommitTransaction(bool end) {
    const std::exception_ptr failure =
        ForEachTableBackwards(tables_, [&](TDataTable& table) { table.CommitTransaction(end); });
    inTransaction_ = false;
    CloseFinishedTables();
    if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::RollbackTransaction() {
    const std::exception_ptr failure =
        ForEachTableBackwards(tables_, [](TDataTable& table) { table.RollbackTransaction(); });
    inTransaction_ = false;
    CloseFinishedTables();
    if (failure) std::rethrow_exception(failure);
}

// Tables whose cursors all closed during the transaction close now.
void TDataDirectory::CloseFinishedTables() {
    for (std::size_t i = tables_.size(); i-- > 0;) {
        TDataTable& table = *tables_[i];
        if (table.GetUseCount() > 0 || table.GetTransactionInProgress()) continue;
        table.CloseTable(false);
        tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace veldor::engine
