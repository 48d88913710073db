#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace imvertia::gdi {

// Handles are opaque integers: the object's kind, a generation and a slot
// index. A freed slot gets a new generation, so a stale handle, or a handle
// of another kind, finds nothing instead of somebody else's object.
using RawHandle = std::uintptr_t;

enum class ObjectKind : std::uint8_t {
    GlobalBlock = 1,
    Palette = 2,
    Bitmap = 3,
    DeviceContext = 4,
};

// Base of everything the table owns.
class GdiObject {
public:
    virtual ~GdiObject() = default;
};

class HandleTable {
public:
    static HandleTable& instance();

    // Takes the object over; 0 when the table is full.
    RawHandle insert(ObjectKind kind, std::unique_ptr<GdiObject> object);

    // The object of a live handle of that kind, or null. The pointer stays
    // valid until the handle is removed.
    GdiObject* find(RawHandle handle, ObjectKind kind);

    template <class T>
    T* findAs(RawHandle handle, ObjectKind kind)
    {
        return static_cast<T*>(find(handle, kind));
    }

    // Removes a live handle and gives its object back; null for no handle.
    std::unique_ptr<GdiObject> remove(RawHandle handle, ObjectKind kind);

    // Live handles of a kind (tests look for leaks with it).
    std::size_t count(ObjectKind kind);

private:
    struct Slot {
        std::uint32_t generation = 0;
        ObjectKind kind{};
        std::unique_ptr<GdiObject> object;
    };

    Slot* slotOf(RawHandle handle, ObjectKind kind);

    std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_freeSlots;
};

} // namespace imvertia::gdi
