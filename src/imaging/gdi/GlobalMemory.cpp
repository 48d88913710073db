/*
 * Implements handle-based global memory blocks stored in the shared HandleTable under the
 * GlobalBlock kind. Each block owns a malloc-family buffer and a lock count. globalLock and
 * globalUnlock only raise and lower that count. globalReAlloc checks it, because resizing can move
 * the buffer. globalFree does not check it.
 */
#include "imaging/gdi/GlobalMemory.h"

#include <cstdlib>
#include <cstring>

namespace imvertia::gdi {

namespace {

struct GlobalBlock final : GdiObject {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    unsigned locks = 0;
    // The buffer comes from calloc or realloc, so free is the matching release. It runs when the
    // table gives the block up in globalFree.
    ~GlobalBlock() override { std::free(data); }
};

GlobalBlock* findBlock(GlobalHandle handle)
{
    return HandleTable::instance().findAs<GlobalBlock>(handle, ObjectKind::GlobalBlock);
}

} // namespace

GlobalHandle globalAlloc(std::size_t bytes)
{
    // A zero-byte request gives handle 0, the same result as a failed allocation.
    if (bytes == 0)
        return 0;
    auto block = std::make_unique<GlobalBlock>();
    block->data = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (!block->data)
        return 0;
    block->size = bytes;
    return HandleTable::instance().insert(ObjectKind::GlobalBlock, std::move(block));
}

std::uint8_t* globalLock(GlobalHandle handle)
{
    GlobalBlock* block = findBlock(handle);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->data;
}

bool globalUnlock(GlobalHandle handle)
{
    GlobalBlock* block = findBlock(handle);
    if (!block || block->locks == 0)
        return false;
    // Unbalanced unlocks are refused, so the count never wraps below zero. A return of false can
    // therefore mean either "now unlocked" or "was not locked".
    return --block->locks > 0;
}

std::size_t globalSize(GlobalHandle handle)
{
    GlobalBlock* block = findBlock(handle);
    return block ? block->size : 0;
}

unsigned globalLockCount(GlobalHandle handle)
{
    GlobalBlock* block = findBlock(handle);
    return block ? block->locks : 0;
}

bool globalFree(GlobalHandle handle)
{
    // The block is removed whatever its lock count is. The returned unique_ptr is dropped here,
    // and that frees the buffer.
    return HandleTable::instance().remove(handle, ObjectKind::GlobalBlock) != nullptr;
}

bool globalReAlloc(GlobalHandle handle, std::size_t bytes)
{
    GlobalBlock* block = findBlock(handle);
    // realloc may move the data, which would leave pointers from earlier globalLock calls
    // dangling, so a locked block is not resized.
    if (!block || block->locks > 0 || bytes == 0)
        return false;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(block->data, bytes));
    if (!grown)
        return false;
    // realloc leaves new bytes undefined, so they are zeroed to keep blocks zero-filled like
    // globalAlloc's.
    if (bytes > block->size)
        std::memset(grown + block->size, 0, bytes - block->size);
    block->data = grown;
    block->size = bytes;
    return true;
}

} // namespace imvertia::gdi
