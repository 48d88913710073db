/*
 * Implements the process-wide table that owns every GDI-style object and hands out checked integer
 * handles for them. insert takes a slot, reusing freed ones first, and bumps its generation. find
 * and remove decode a handle and accept it only if kind, index and generation all match a live
 * slot. One mutex guards the slot and free-list vectors.
 */
#include "imaging/gdi/HandleTable.h"

namespace imvertia::gdi {

namespace {

// Bit layout: kind in bits 56–63, a 24-bit generation in bits 32–55, and the slot index plus one
// in bits 0–31.
constexpr unsigned kKindShift = 56;
constexpr unsigned kGenerationShift = 32;
constexpr std::uint64_t kGenerationMask = 0xFFFFFF;
constexpr std::uint64_t kIndexMask = 0xFFFFFFFF;

// RawHandle is uintptr_t, so this layout needs a 64-bit platform.
static_assert(sizeof(RawHandle) == 8, "handles carry kind and generation in the upper bits");

RawHandle encode(ObjectKind kind, std::uint32_t generation, std::uint32_t index)
{
    // For example, Palette (2) with generation 1 in slot 0 encodes as 0x0200000100000001. Adding
    // one to the index keeps the low word nonzero, and slotOf rejects a zero low word.
    return (std::uint64_t(kind) << kKindShift) | ((generation & kGenerationMask) << kGenerationShift)
        | (std::uint64_t(index) + 1);
}

} // namespace

HandleTable& HandleTable::instance()
{
    // A function-local static is initialised once, even when first reached from several threads.
    static HandleTable table;
    return table;
}

RawHandle HandleTable::insert(ObjectKind kind, std::unique_ptr<GdiObject> object)
{
    if (!object)
        return 0;
    std::lock_guard lock(m_mutex);
    std::uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        // The index plus one must fit in the 32-bit index field, so growth stops one short of
        // kIndexMask and 0 is returned.
        if (m_slots.size() >= kIndexMask)
            return 0;
        index = std::uint32_t(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    // Generation 0 never appears in a handle, so a zeroed value never matches.
    slot.generation = (slot.generation + 1) & kGenerationMask;
    // After 0xFFFFFF the masked increment wraps to 0, so the generation restarts at 1.
    if (slot.generation == 0)
        slot.generation = 1;
    slot.kind = kind;
    slot.object = std::move(object);
    return encode(kind, slot.generation, index);
}

HandleTable::Slot* HandleTable::slotOf(RawHandle handle, ObjectKind kind)
{
    const std::uint64_t value = handle;
    // The kind byte is checked first, so a handle of another kind is rejected without touching the
    // slots.
    if (ObjectKind(value >> kKindShift) != kind)
        return nullptr;
    const std::uint64_t indexPlusOne = value & kIndexMask;
    if (indexPlusOne == 0 || indexPlusOne > m_slots.size())
        return nullptr;
    Slot& slot = m_slots[indexPlusOne - 1];
    // A freed slot has a null object, and a reused one has a newer generation, so stale handles
    // fail here.
    if (!slot.object || slot.kind != kind || slot.generation != ((value >> kGenerationShift) & kGenerationMask))
        return nullptr;
    return &slot;
}

GdiObject* HandleTable::find(RawHandle handle, ObjectKind kind)
{
    std::lock_guard lock(m_mutex);
    Slot* slot = slotOf(handle, kind);
    return slot ? slot->object.get() : nullptr;
}

std::unique_ptr<GdiObject> HandleTable::remove(RawHandle handle, ObjectKind kind)
{
    std::lock_guard lock(m_mutex);
    Slot* slot = slotOf(handle, kind);
    if (!slot)
        return nullptr;
    std::unique_ptr<GdiObject> object = std::move(slot->object);
    // The slot keeps its generation, so the next insert into it bumps the generation past every
    // handle already issued for it.
    m_freeSlots.push_back(std::uint32_t(slot - m_slots.data()));
    return object;
}

// Scans every slot under the lock, so the cost grows with the table's high-water size.
std::size_t HandleTable::count(ObjectKind kind)
{
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const Slot& slot : m_slots)
        n += (slot.object && slot.kind == kind) ? 1 : 0;
    return n;
}

} // namespace imvertia::gdi
