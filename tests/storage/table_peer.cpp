// Another process for the table tests: it opens tables through its own
// engine and answers one line per command read from standard input:
//   wait RETRIES SLEEPMS        the internal lock wait (test hook)
//   session RETRIES WAITMS      the session's user-lock retries and wait
//   create DIR NAME | open DIR NAME EXCLUSIVE READONLY | close
//   readlock | readunlock | writelock | writeunlock
//   locktable | unlocktable | lockrecord N | unlockrecord N
//   semaphore N | unsemaphore N
//   start | commit END | rollback
//   append VALUE (flushed) | count (after change detection) | value N
// Answers are "ok", "changed", a number, "false", or "error CODE".
#include "engine/storage/engine_state.h"
#include "engine/storage/lock_wait.h"
#include "tests/storage/table_test_util.h"

#include <iostream>
#include <sstream>

using namespace veldor::engine;
using veldor::test::AppendCount;
using veldor::test::CountOf;
using veldor::test::CountTable;

namespace {

TDataDirectory* directory = nullptr;
TDataTable* table = nullptr;

TDataSession& Session() {
    return GetCurrentDataSession();
}

std::string Changed(bool changed) {
    return changed ? "changed" : "ok";
}

std::string OpenTable(std::istringstream& in, bool create) {
    std::string path, name;
    int exclusive = 0, readOnly = 0;
    in >> path >> name >> exclusive >> readOnly;
    directory = Session().OpenDataDirectory(path, path);
    std::int32_t result = 0;
    if (create) {
        result = directory->CreateDataTable(name, CountTable(), false, false, table);
        if (result == 0) table->CloseTable(false);
        table = nullptr;
    } else {
        TOpenTableRequest request;
        request.exclusive = exclusive != 0;
        request.readOnly = readOnly != 0;
        result = directory->OpenDataTable(name, table, request);
    }
    return result == 0 ? "ok" : "error " + std::to_string(-result);
}

std::string Locks(const std::string& verb, std::int32_t n) {
    if (verb == "readlock") return Changed(table->ReadLockTable());
    if (verb == "readunlock") return table->ReadUnlockTable(), "ok";
    if (verb == "writelock") return Changed(table->WriteLockTable());
    if (verb == "writeunlock") return table->WriteUnlockTable(), "ok";
    if (verb == "locktable") return Changed(table->UserWriteLockTable());
    if (verb == "unlocktable") return table->UserWriteUnlockTable(), "ok";
    if (verb == "lockrecord") return Changed(table->UserWriteLockRecord(n));
    if (verb == "unlockrecord") return table->UserWriteUnlockRecord(n), "ok";
    if (verb == "semaphore") return table->UserLockSemaphore(n) ? "ok" : "false";
    if (verb == "unsemaphore") return table->UserUnlockSemaphore(n) ? "ok" : "false";
    return "";
}

std::string Work(const std::string& verb, std::int32_t n) {
    if (verb == "start") return table->StartTransaction(), "ok";
    if (verb == "commit") return table->CommitTransaction(n != 0), "ok";
    if (verb == "rollback") return table->RollbackTransaction(), "ok";
    if (verb == "append") {
        const bool changed = table->WriteLockTable();
        AppendCount(*table, n);
        table->FlushBuffers(false, false, false);
        table->WriteUnlockTable();
        return Changed(changed);
    }
    if (verb == "count") {
        table->PerformChangeDetection();
        return std::to_string(table->DataFile().GetPhysicalRecordsUsed());
    }
    if (verb == "value") return std::to_string(CountOf(*table, n));
    if (verb == "close") return directory->CloseDataTable(table, false), table = nullptr, "ok";
    return "";
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "wait" || verb == "session") {
        std::uint32_t retries = 0, sleep = 0;
        in >> retries >> sleep;
        if (verb == "wait") SetInternalLockWaitForTesting({retries, sleep});
        if (verb == "session") {
            Session().LockRetryCount = static_cast<std::uint8_t>(retries);
            Session().LockWaitTime = static_cast<std::uint16_t>(sleep);
        }
        return "ok";
    }
    if (verb == "create" || verb == "open") return OpenTable(in, verb == "create");
    std::int32_t n = 0;
    in >> n;
    std::string answer = Locks(verb, n);
    if (answer.empty()) answer = Work(verb, n);
    return answer.empty() ? "unknown " + verb : answer;
}

}  // namespace

int main() {
    InitializeVELDOR();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer;
        try {
            answer = Run(line);
        } catch (const EVELDOREngineError& error) {
            answer = "error " + std::to_string(error.Code());
        }
        std::cout << answer << std::endl;
    }
    ExitVELDOR();
    return 0;
}
