// A second process for the file-layer tests. It reads one command per line
// from standard input and answers one line on standard output:
//   open SLOT PATH EXCLUSIVE   create SLOT PATH   close SLOT
//   lock SLOT OFFSET LENGTH    unlock SLOT OFFSET LENGTH
//   rename PATH NEWPATH        delete PATH
//   readonly SLOT              ("yes" when the slot's file is open for reading only)
// Answers are "ok", "refused" (a lock not granted) or "error CODE".
#include "engine/storage/engine_error.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/support_functions.h"

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace veldor::engine;

namespace {

std::map<int, std::unique_ptr<TFileHandler>> slots;

TFileHandler& Slot(int slot, const std::string& path) {
    auto& handler = slots[slot];
    if (!handler) handler = std::make_unique<TFileHandler>();
    if (!path.empty()) handler->SetFileName(path);
    return *handler;
}

std::string Run(std::istringstream& in) {
    std::string verb, path, other;
    int slot = 0;
    std::int64_t offset = 0, length = 0;
    in >> verb;
    if (verb == "open" || verb == "create") {
        int exclusive = 0;
        in >> slot >> path >> exclusive;
        TFileHandler& handler = Slot(slot, path);
        handler.SetExclusive(exclusive != 0);
        if (verb == "open")
            handler.OpenFile();
        else
            handler.CreateFile();
    } else if (verb == "close") {
        in >> slot;
        Slot(slot, "").CloseFile();
    } else if (verb == "lock" || verb == "unlock") {
        in >> slot >> offset >> length;
        const bool done = Slot(slot, "").LockRegion(
            static_cast<std::int32_t>(offset), static_cast<std::int32_t>(length), verb == "lock");
        return done ? "ok" : "refused";
    } else if (verb == "readonly") {
        in >> slot;
        const TAbstractFile* file = Slot(slot, "").GetFile();
        return file != nullptr && file->GetReadOnly() ? "yes" : "no";
    } else if (verb == "rename") {
        in >> path >> other;
        Slot(0, path).RenameFile(other);
    } else if (verb == "delete") {
        in >> path;
        Slot(0, path).DeleteFile();
    } else {
        return "unknown " + verb;
    }
    return "ok";
}

}  // namespace

int main() {
    TSupportFunctionsScope support;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string answer;
        try {
            answer = Run(in);
        } catch (const EVELDOREngineError& error) {
            answer = "error " + std::to_string(error.Code());
        }
        std::cout << answer << std::endl;
    }
    slots.clear();
    return 0;
}
