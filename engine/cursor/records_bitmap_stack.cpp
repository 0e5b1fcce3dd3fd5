/*
 * Recycles bitmaps through a mutex-guarded list, handing out the one returned last and allocating
 * only when the list is empty. A single shared instance sits behind a second mutex and must be
 * created before TakeRecordsBitmap is called, which otherwise raises an error.
 */
#include "engine/cursor/records_bitmap_stack.h"

#include "engine/storage/engine_error.h"

namespace veldor::engine {

TRecordsBitmapStack::TRecordsBitmapStack() {
    bitmaps_.SetCapacity(kRecordsBitmapPoolCapacity);
}

// Deletes only the bitmaps in the pool; those handed out have left the list and belong to their
// holders.
TRecordsBitmapStack::~TRecordsBitmapStack() {
    for (std::int32_t i = 0; i < bitmaps_.Count(); ++i)
        delete static_cast<TRecordsBitmap*>(bitmaps_.Get(i));
}

TRecordsBitmap* TRecordsBitmapStack::GetNewRecordsBitmapInstance() {
    TRecordsBitmap* bitmap = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (bitmaps_.Count() > 0) {
            bitmap = static_cast<TRecordsBitmap*>(bitmaps_.Last());
            bitmaps_.Delete(bitmaps_.Count() - 1);
        }
    }
    if (bitmap == nullptr) return new TRecordsBitmap();
    // Done outside the lock, as the bitmap is no longer shared. It keeps its former size, so the
    // caller has to set its own.
    bitmap->ClearBits();
    return bitmap;
}

void TRecordsBitmapStack::ReturnRecordsBitmapInstance(TRecordsBitmap*& bitmap) {
    if (bitmap == nullptr) return;
    std::lock_guard lock(mutex_);
    bitmaps_.Add(bitmap);
    bitmap = nullptr;
}

std::int32_t TRecordsBitmapStack::GetPooledCount() {
    std::lock_guard lock(mutex_);
    return bitmaps_.Count();
}

namespace {
std::mutex instanceMutex;
std::unique_ptr<TRecordsBitmapStack> instance;

TRecordsBitmapStack* FindStack() {
    std::lock_guard lock(instanceMutex);
    return instance.get();
}
}  // namespace

TRecordsBitmapStack& GetRecordsBitmapStack() {
    TRecordsBitmapStack* stack = FindStack();
    if (stack == nullptr) RaiseError(ec::kNotInitialized);
    return *stack;
}

void CreateRecordsBitmapStackInstance() {
    std::lock_guard lock(instanceMutex);
    if (!instance) instance = std::make_unique<TRecordsBitmapStack>();
}

void FreeRecordsBitmapStackInstance() {
    // Declared before the lock so that it is destroyed after it: the pool is torn down once the
    // mutex is free.
    std::unique_ptr<TRecordsBitmapStack> doomed;
    std::lock_guard lock(instanceMutex);
    doomed = std::move(instance);
}

// Bitmaps may outlive the pool; without one they are deleted.
void TRecordsBitmapReturn::operator()(TRecordsBitmap* bitmap) const {
    if (TRecordsBitmapStack* stack = FindStack())
        stack->ReturnRecordsBitmapInstance(bitmap);
    else
        delete bitmap;
}

TRecordsBitmapPtr TakeRecordsBitmap() {
    return TRecordsBitmapPtr(GetRecordsBitmapStack().GetNewRecordsBitmapInstance());
}

}  // namespace veldor::engine
