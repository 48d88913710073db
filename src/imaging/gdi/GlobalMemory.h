#pragma once

#include "imaging/gdi/HandleTable.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace imvertia::gdi {

// Movable global memory: zero-filled blocks behind handles, with a lock count.
// Blocks never actually move, so a locked pointer stays valid until the block
// is freed; the lock count is kept because callers balance it.
using GlobalHandle = RawHandle;

GlobalHandle globalAlloc(std::size_t bytes);
std::uint8_t* globalLock(GlobalHandle block);
// True while the block stays locked.
bool globalUnlock(GlobalHandle block);
std::size_t globalSize(GlobalHandle block);
unsigned globalLockCount(GlobalHandle block);
bool globalFree(GlobalHandle block);
// Resizes an unlocked block in place of the handle, zero-filling what grows.
bool globalReAlloc(GlobalHandle block, std::size_t bytes);

// Owns a block; frees it unless released.
class UniqueGlobal {
public:
    UniqueGlobal() = default;
    explicit UniqueGlobal(GlobalHandle handle)
        : m_handle(handle)
    {
    }
    UniqueGlobal(UniqueGlobal&& other) noexcept
        : m_handle(other.release())
    {
    }
    UniqueGlobal& operator=(UniqueGlobal&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueGlobal(const UniqueGlobal&) = delete;
    UniqueGlobal& operator=(const UniqueGlobal&) = delete;
    ~UniqueGlobal() { reset(); }

    GlobalHandle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != 0; }
    GlobalHandle release() { return std::exchange(m_handle, 0); }
    void reset(GlobalHandle handle = 0)
    {
        if (m_handle)
            globalFree(m_handle);
        m_handle = handle;
    }

private:
    GlobalHandle m_handle = 0;
};

// Holds a lock for a scope.
class GlobalLock {
public:
    explicit GlobalLock(GlobalHandle block)
        : m_block(block)
        , m_data(globalLock(block))
    {
    }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;
    ~GlobalLock()
    {
        if (m_data)
            globalUnlock(m_block);
    }

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_data ? globalSize(m_block) : 0; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    GlobalHandle m_block;
    std::uint8_t* m_data;
};

} // namespace imvertia::gdi
