// TRecordsBitmapStack: the process-wide pool of records bitmaps. A bitmap
// taken from it comes back with all bits clear and its last size; returned
// bitmaps stay pooled until ExitSupportFunctions. The pool's lock guards
// only its own short operations.
#pragma once

#include "engine/cursor/records_bitmap.h"
#include "engine/storage/system_list.h"

#include <memory>
#include <mutex>

namespace veldor::engine {

// Initial capacity of the pool's list.
constexpr std::int32_t kRecordsBitmapPoolCapacity = 512;

class TRecordsBitmapStack {
public:
    TRecordsBitmapStack();
    ~TRecordsBitmapStack();
    TRecordsBitmapStack(const TRecordsBitmapStack&) = delete;
    TRecordsBitmapStack& operator=(const TRecordsBitmapStack&) = delete;

    TRecordsBitmap* GetNewRecordsBitmapInstance();
    // Takes the bitmap back and clears the caller's pointer.
    void ReturnRecordsBitmapInstance(TRecordsBitmap*& bitmap);
    void LockRecordsBitmapStack() { mutex_.lock(); }
    void UnlockRecordsBitmapStack() { mutex_.unlock(); }
    std::int32_t GetPooledCount();

private:
    std::recursive_mutex mutex_;
    TSystemList bitmaps_;
};

// The pool; raises 10758 before InitializeSupportFunctions.
TRecordsBitmapStack& GetRecordsBitmapStack();
void CreateRecordsBitmapStackInstance();
void FreeRecordsBitmapStackInstance();

// A pooled bitmap that goes back to the pool when the owner lets it go.
struct TRecordsBitmapReturn {
    void operator()(TRecordsBitmap* bitmap) const;
};
using TRecordsBitmapPtr = std::unique_ptr<TRecordsBitmap, TRecordsBitmapReturn>;
TRecordsBitmapPtr TakeRecordsBitmap();

}  // namespace veldor::engine
