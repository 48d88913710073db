/*
 * Creates and tracks bitmaps in the shared HandleTable. allocate builds a zeroed bottom-up Bitmap,
 * and each creator finishes it before insertion, so a handle is issued only for a complete object.
 * Lookup, deletion and colour-table writes all go through the table under ObjectKind::Bitmap.
 */
#include "imaging/gdi/Bitmap.h"

#include "imaging/gdi/Display.h"

#include <algorithm>
#include <new>

namespace imvertia::gdi {

namespace {

BitmapHandle insertBitmap(std::unique_ptr<Bitmap> bitmap)
{
    return HandleTable::instance().insert(ObjectKind::Bitmap, std::move(bitmap));
}

std::unique_ptr<Bitmap> allocate(const DibLayout& layout)
{
    // Empty or oversized images get no bitmap, and a failed allocation of the pixel bytes returns
    // null instead of throwing.
    if (layout.width < 1 || layout.height < 1 || layout.imageBytes > maxImageBytes())
        return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->layout = layout;
    // Bitmaps are stored bottom-up whatever orientation the layout asked for.
    bitmap->layout.topDown = false;
    try {
        bitmap->bits.assign(layout.imageBytes, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return bitmap;
}

} // namespace

BitmapHandle createDibSection(const DibLayout& layout, std::span<const std::uint32_t> colours)
{
    std::unique_ptr<Bitmap> bitmap = allocate(layout);
    if (!bitmap)
        return 0;
    if (layout.bitCount <= 8) {
        // The table has 2^bitCount entries, so 4 bits gives 16. Caller colours past that are
        // ignored, and missing ones stay 0.
        bitmap->colours.assign(std::size_t(1) << layout.bitCount, 0);
        std::copy_n(colours.begin(), std::min(colours.size(), bitmap->colours.size()), bitmap->colours.begin());
    }
    return insertBitmap(std::move(bitmap));
}

BitmapHandle createCompatibleBitmap(int width, int height)
{
    // Each dimension is checked against kMaxDimension before a layout is made from it.
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        return 0;
    std::unique_ptr<Bitmap> bitmap = allocate(makeLayout(width, height, 32));
    if (!bitmap)
        return 0;
    // Pixels are stored as 32 bits, while deviceBitsPerPixel records the display's bits per pixel
    // times its planes.
    bitmap->deviceDependent = true;
    const DisplayCaps caps = displayCaps();
    bitmap->deviceBitsPerPixel = caps.bitsPerPixel * caps.planes;
    return insertBitmap(std::move(bitmap));
}

Bitmap* findBitmap(BitmapHandle handle)
{
    return HandleTable::instance().findAs<Bitmap>(handle, ObjectKind::Bitmap);
}

BitmapHandle stockBitmap()
{
    // The stock bitmap is made once, on first use, and marked so that deleteBitmap keeps it.
    static const BitmapHandle stock = [] {
        const BitmapHandle bitmap = createCompatibleBitmap(1, 1);
        if (Bitmap* made = findBitmap(bitmap))
            made->stock = true;
        return bitmap;
    }();
    return stock;
}

bool deleteBitmap(BitmapHandle handle)
{
    const Bitmap* bitmap = findBitmap(handle);
    if (!bitmap)
        return false;
    // Deleting the stock bitmap reports success but leaves it in the table.
    if (bitmap->stock)
        return true;
    return HandleTable::instance().remove(handle, ObjectKind::Bitmap) != nullptr;
}

std::size_t setDibColourTable(BitmapHandle handle, std::size_t start, std::span<const std::uint32_t> colours)
{
    Bitmap* bitmap = findBitmap(handle);
    // Device-dependent bitmaps, bitmaps with no table and starts past the end write nothing.
    if (!bitmap || bitmap->deviceDependent || start >= bitmap->colours.size())
        return 0;
    // The count is clipped to the room left. For example, a table of 256 with start 250 takes 6 of
    // 10 colours.
    const std::size_t count = std::min(colours.size(), bitmap->colours.size() - start);
    std::copy_n(colours.begin(), count, bitmap->colours.begin() + std::ptrdiff_t(start));
    return count;
}

} // namespace imvertia::gdi
