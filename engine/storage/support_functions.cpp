/*
 * Sets up two shared instances for the first user and frees them after the last, counting users
 * under a mutex; each start needs a matching exit.
 */
#include "engine/storage/support_functions.h"

#include "engine/cursor/records_bitmap_stack.h"
#include "engine/storage/file_list.h"
#include "platform/files/file_system.h"

#include <mutex>

namespace veldor::engine {

namespace {
std::mutex supportMutex;
int supportUsers = 0;
}  // namespace

void InitializeSupportFunctions() {
    std::lock_guard lock(supportMutex);
    if (supportUsers++ > 0) return;
    CreateFileListInstance();
    CreateRecordsBitmapStackInstance();
}

void ExitSupportFunctions() {
    std::lock_guard lock(supportMutex);
    // A surplus exit does nothing; the last user frees in reverse order of creation.
    if (supportUsers == 0 || --supportUsers > 0) return;
    FreeRecordsBitmapStackInstance();
    FreeFileListInstance();
    platform::RemoveDefaultPrivateDirectory();
}

}  // namespace veldor::engine
