/*
 * Performs raster-operation transfers between device contexts and DIBs. A destination context
 * resolves to a Surface, which is either the selected bitmap of a memory context or a window of a
 * display context's screen. A source resolves to a PixelSource whose reader closure yields
 * 0x00RRGGBB pixels, top row first. blit clips the target to the surface and maps each destination
 * column and row to a source sample. It reads only the bounding box of the samples it needs, and
 * the destination area when required, then combines them pixel by pixel with applyRop3 and writes
 * the whole clipped area back. readDibArea and writeBitmapArea convert between that pixel form and
 * a bitmap's stored rows.
 */
#include "imaging/gdi/Blit.h"

#include "imaging/gdi/ColourMatch.h"
#include "imaging/gdi/PixelRows.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>

namespace imvertia::gdi {

namespace {

// The pattern operand of every ternary operation, white in 0x00RRGGBB, so PATCOPY paints 0xFFFFFF.
constexpr std::uint32_t kWhiteBrush = 0xFFFFFF;

// The ternary code sits in bits 16 to 23 of a raster-operation value: SRCCOPY 0x00CC0020 gives
// 0xCC.
std::uint8_t rop3Of(std::uint32_t rop)
{
    return std::uint8_t(rop >> 16);
}

// Something a blit reads from: its size and a reader of areas inside it.
struct PixelSource {
    Size size;
    // Fills `out` with the area's pixels, row after row with no padding; false when the read
    // fails.
    std::function<bool(const Rect&, std::uint32_t*)> read;
};

// What a context draws on.
struct Surface {
    DeviceContext* dc = nullptr;
    Bitmap* bitmap = nullptr;
    Size size;

    // A bitmap read cannot fail; a screen read reports the screen's own result.
    bool read(const Rect& area, std::uint32_t* out) const
    {
        if (bitmap) {
            readDibArea(bitmap->view(), area, out);
            return true;
        }
        return dc->screen->read(dc->window, area, out);
    }
    bool write(const Rect& area, const std::uint32_t* pixels) const
    {
        if (bitmap) {
            writeBitmapArea(*bitmap, area, pixels);
            return true;
        }
        return dc->screen->write(dc->window, area, pixels);
    }
};

// A display context takes its size from its screen's drawable, a memory context from its selected
// bitmap. The result is empty for a null context, a window the screen does not report, or a
// selected handle that names no bitmap.
std::optional<Surface> surfaceOf(DeviceContext* dc)
{
    if (!dc)
        return std::nullopt;
    Surface surface;
    surface.dc = dc;
    if (dc->display()) {
        const std::optional<Size> size = dc->screen->drawableSize(dc->window);
        if (!size)
            return std::nullopt;
        surface.size = *size;
    } else {
        surface.bitmap = findBitmap(dc->bitmap);
        if (!surface.bitmap)
            return std::nullopt;
        surface.size = {surface.bitmap->layout.width, surface.bitmap->layout.height};
    }
    return surface;
}

std::optional<PixelSource> sourceOf(DcHandle handle)
{
    std::optional<Surface> surface = surfaceOf(findDc(handle));
    if (!surface)
        return std::nullopt;
    // The closure holds its own copy of the Surface (the context and bitmap pointers), so the
    // returned source does not depend on this function's locals.
    return PixelSource{surface->size,
                       [surface](const Rect& area, std::uint32_t* out) { return surface->read(area, out); }};
}

// Source column (or row) of each destination pixel; -1 outside the source.
std::vector<std::int32_t> sampleMap(std::int64_t clippedStart, std::int64_t count, std::int64_t destStart,
                                    std::int64_t destExtent, std::int64_t sourceStart, std::int64_t sourceExtent,
                                    std::int64_t sourceLimit, bool stretch)
{
    std::vector<std::int32_t> map(std::size_t(count), -1);
    for (std::int64_t i = 0; i < count; ++i) {
        // Offsets count from the unclipped target start, so clipping the target's left or top edge
        // skips the matching source samples rather than shifting them.
        const std::int64_t offset = clippedStart + i - destStart;
        // Stretching samples at pixel centres: offset o maps to
        // (2o+1)·sourceExtent/(2·destExtent). So 4 destination pixels over 2 source pixels give
        // 0,0,1,1, and 2 over 4 give 1,3. A plain copy maps offsets one to one and never reads
        // sourceExtent.
        const std::int64_t sample =
            sourceStart + (stretch ? (2 * offset + 1) * sourceExtent / (2 * destExtent) : offset);
        // Samples beyond the source image stay -1, and blit later leaves those destination pixels
        // as they are.
        if (sample >= 0 && sample < sourceLimit)
            map[std::size_t(i)] = std::int32_t(sample);
    }
    return map;
}

// Shared engine of bitBlt, stretchBlt and stretchDIBits. sourceX and sourceY count from the
// source's top row, and sourceWidth and sourceHeight are read only when stretching.
bool blit(DcHandle destination, const Rect& target, const PixelSource* source, std::int64_t sourceX,
          std::int64_t sourceY, std::int64_t sourceWidth, std::int64_t sourceHeight, std::uint32_t rop, bool stretch)
{
    DeviceContext* dc = findDc(destination);
    const std::optional<Surface> surface = surfaceOf(dc);
    if (!surface)
        return false;
    const bool usesSource = ropUsesSource(rop);
    // Operations that ignore the source, such as PATCOPY, run with a null source.
    if (usesSource && !source)
        return false;
    if (target.width() < 0 || target.height() < 0 || sourceWidth < 0 || sourceHeight < 0)
        return false;
    if (target.empty() || (stretch && (sourceWidth == 0 || sourceHeight == 0)))
        return true;

    // Only the part of the target inside the surface is touched; the rows and columns below are
    // indexed from `clipped`.
    const Rect clipped = intersect(target, Rect{0, 0, surface->size.width, surface->size.height});
    if (clipped.empty())
        return true;
    const std::size_t width = std::size_t(clipped.width()), height = std::size_t(clipped.height());

    // All-zero maps make every destination pixel eligible when no source is read.
    std::vector<std::int32_t> columns(width, 0), rows(height, 0);
    Rect box{0, 0, 1, 1}; // source pixels read
    std::vector<std::uint32_t> sourcePixels;
    if (usesSource) {
        const std::int64_t unbounded = std::numeric_limits<std::int32_t>::max();
        columns = sampleMap(clipped.left, std::int64_t(width), target.left, target.width(), sourceX,
                            stretch ? sourceWidth : unbounded, source->size.width, stretch);
        rows = sampleMap(clipped.top, std::int64_t(height), target.top, target.height(), sourceY,
                         stretch ? sourceHeight : unbounded, source->size.height, stretch);
        const auto valid = [](std::int32_t v) { return v >= 0; };
        // When no column or no row hits the source, every pixel would be kept, so nothing is read
        // or written.
        if (std::none_of(columns.begin(), columns.end(), valid) || std::none_of(rows.begin(), rows.end(), valid))
            return true;
        // The box starts inverted so the first valid sample sets it. For example, columns -1,3,4
        // give left 3 and right 5, so only that 2-wide strip of the source is read.
        box = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), -1, -1};
        for (std::int32_t c : columns)
            if (c >= 0) {
                box.left = std::min(box.left, c);
                box.right = std::max(box.right, c + 1);
            }
        for (std::int32_t r : rows)
            if (r >= 0) {
                box.top = std::min(box.top, r);
                box.bottom = std::max(box.bottom, r + 1);
            }
        // sourcePixels holds the box row by row, indexed below as (row - box.top)·boxWidth +
        // (column - box.left).
        sourcePixels.resize(std::size_t(box.width()) * std::size_t(box.height()));
        if (!source->read(box, sourcePixels.data()))
            return false;
    }

    // The destination is read only when the operation uses it or some of
    // its pixels stay as they are.
    const auto outside = [](std::int32_t v) { return v < 0; };
    const bool keepsSome =
        std::any_of(columns.begin(), columns.end(), outside) || std::any_of(rows.begin(), rows.end(), outside);
    std::vector<std::uint32_t> pixels(width * height);
    // The write below covers the whole clipped area, so kept pixels must first be filled from the
    // destination, or they would be written back as 0.
    if ((ropUsesDestination(rop) || keepsSome) && !surface->read(clipped, pixels.data()))
        return false;

    // A palette-display memory context replaces each result with its nearest device colour; the
    // matcher caches lookups for the whole blit.
    const bool snap = dc->snapsToPalette();
    ColourMatcher matcher(dc->deviceColours);
    const std::uint8_t rop3 = rop3Of(rop);
    const std::size_t boxWidth = std::size_t(box.width());
    for (std::size_t r = 0; r < height; ++r) {
        // Rows and columns outside the source keep the destination value already loaded into
        // pixels.
        if (rows[r] < 0)
            continue;
        const std::uint32_t* sourceRow =
            usesSource ? &sourcePixels[std::size_t(rows[r] - box.top) * boxWidth] : nullptr;
        std::uint32_t* row = &pixels[r * width];
        for (std::size_t c = 0; c < width; ++c) {
            if (columns[c] < 0)
                continue;
            // Without a source the operand is 0; the operations that run without one do not depend
            // on it.
            const std::uint32_t s = sourceRow ? sourceRow[columns[c] - box.left] : 0;
            std::uint32_t value = applyRop3(rop3, kWhiteBrush, s, row[c]);
            if (snap)
                value = dc->deviceColours[matcher.nearest(value)];
            row[c] = value;
        }
    }
    return surface->write(clipped, pixels.data());
}

// Packs an 8-bit-per-channel colour into a bit-field pixel. Each channel is narrowed or widened to
// its mask's width, then shifted to the mask's lowest set bit. For example, red 0xFF with mask
// 0x7C00 (shift 10, scale 3) gives 0x1F << 10 = 0x7C00. A zero mask contributes nothing.
std::uint32_t packMasked(std::uint32_t colour, const std::array<std::uint32_t, 3>& masks)
{
    std::uint32_t value = 0;
    const unsigned channels[3] = {redOf(colour), greenOf(colour), blueOf(colour)};
    for (int i = 0; i < 3; ++i) {
        const int shift = MaskShift(masks[std::size_t(i)]);
        const int scale = MaskScaleShift(masks[std::size_t(i)]);
        if (shift < 0)
            continue;
        const std::uint32_t scaled = scale >= 0 ? channels[i] >> scale : channels[i] << -scale;
        value |= (scaled << shift) & masks[std::size_t(i)];
    }
    return value;
}

} // namespace

// Common codes take a direct expression; any other code is evaluated bitwise from its truth table.
std::uint32_t applyRop3(std::uint8_t rop3, std::uint32_t p, std::uint32_t s, std::uint32_t d)
{
    std::uint32_t result;
    switch (rop3) {
    case 0xCC:
        result = s;
        break;
    case 0x33:
        result = ~s;
        break;
    case 0x66:
        result = s ^ d;
        break;
    case 0x88:
        result = s & d;
        break;
    case 0xEE:
        result = s | d;
        break;
    case 0xAA:
        result = d;
        break;
    case 0x55:
        result = ~d;
        break;
    case 0xF0:
        result = p;
        break;
    case 0x00:
        result = 0;
        break;
    case 0xFF:
        result = ~0u;
        break;
    default:
        // Bit i of the code is the result for pattern, source and
        // destination bits (i >> 2 & 1, i >> 1 & 1, i & 1).
        result = 0;
        // For example, 0x44 (SRCERASE) has bits 2 and 6 set, giving (~p & s & ~d) | (p & s & ~d),
        // which is s & ~d.
        for (unsigned i = 0; i < 8; ++i)
            if ((rop3 >> i) & 1)
                result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        break;
    }
    // Complements set the unused top byte, so the result is cut back to 24 bits.
    return result & 0xFFFFFF;
}

bool ropUsesSource(std::uint32_t rop)
{
    const std::uint8_t rop3 = rop3Of(rop);
    // The source matters when some pair of truth-table bits that differ only in the source bit
    // disagree. These are indices i and i+2 for i in 0,1,4,5, selected by 0x33. SRCCOPY 0xCC gives
    // 0x33; PATCOPY 0xF0 gives 0.
    return (((rop3 >> 2) ^ rop3) & 0x33) != 0;
}

bool ropUsesDestination(std::uint32_t rop)
{
    const std::uint8_t rop3 = rop3Of(rop);
    // The same test for the destination bit pairs indices i and i+1 for even i through 0x55.
    // DSTINVERT 0x55 gives 0x55; SRCCOPY 0xCC gives 0.
    return (((rop3 >> 1) ^ rop3) & 0x55) != 0;
}

bool bitBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source, int sourceX, int sourceY,
            std::uint32_t rop)
{
    std::optional<PixelSource> from;
    // The source context is looked up only when the operation reads it, so a 0 source handle works
    // for PATCOPY or BLACKNESS.
    if (ropUsesSource(rop) && !(from = sourceOf(source)))
        return false;
    // width and height are passed as the source extents, which a plain copy does not read.
    return blit(destination, rectOf(x, y, width, height), from ? &*from : nullptr, sourceX, sourceY, width, height, rop,
                false);
}

bool stretchBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, std::uint32_t rop)
{
    std::optional<PixelSource> from;
    if (ropUsesSource(rop) && !(from = sourceOf(source)))
        return false;
    return blit(destination, rectOf(x, y, width, height), from ? &*from : nullptr, sourceX, sourceY, sourceWidth,
                sourceHeight, rop, true);
}

int stretchDIBits(DcHandle destination, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const DibView& dib, unsigned usage, std::uint32_t rop)
{
    // A null bits pointer or any other colour usage fails with 0 before drawing.
    if (usage != DIB_RGB_COLORS || !dib.bits())
        return 0;
    // The reader borrows dib by reference; `from` lives only for this call.
    const PixelSource from{{dib.width(), dib.height()}, [&dib](const Rect& area, std::uint32_t* out) {
                               readDibArea(dib, area, out);
                               return true;
                           }};
    // The source rectangle measured from the top row.
    const std::int64_t top = std::int64_t(dib.height()) - sourceY - sourceHeight;
    // For example, a 100-row DIB with sourceY 10 and sourceHeight 20 gives top 70, so rows 70 to
    // 89 counted from the top are sampled.
    if (!blit(destination, rectOf(x, y, width, height), &from, sourceX, top, sourceWidth, sourceHeight, rop, true))
        return 0;
    // The source height is returned even when clipping drew fewer rows or none.
    return sourceHeight;
}

// Row y counted from the top is stored row height-1-y, so in a 100-row image y 0 reads stored row
// 99; `out` advances one area width per row.
void readDibArea(const DibView& dib, const Rect& area, std::uint32_t* out)
{
    const int width = int(area.width());
    for (std::int32_t y = area.top; y < area.bottom; ++y, out += width)
        expandSpan(dib, dib.row(dib.height() - 1 - y), area.left, width, out);
}

// Indexed depths store the nearest colour-table index, packed most significant bits first. 16 and
// 32 bits pack through the layout's masks, and 24 bits store blue, green, red bytes. Other depths
// are left unchanged.
void writeBitmapArea(Bitmap& bitmap, const Rect& area, const std::uint32_t* pixels)
{
    const DibLayout& layout = bitmap.layout;
    const int width = int(area.width());
    std::optional<ColourMatcher> matcher;
    // Built only for indexed depths, the matcher maps pixels to indices of this bitmap's own
    // colour table.
    if (layout.bitCount <= 8)
        matcher.emplace(bitmap.colours);
    for (std::int32_t y = area.top; y < area.bottom; ++y, pixels += width) {
        std::uint8_t* row = bitmap.bits.data() + std::uint64_t(layout.height - 1 - y) * layout.rowBytes;
        for (int i = 0; i < width; ++i) {
            const unsigned x = unsigned(area.left + i);
            const std::uint32_t colour = pixels[i];
            switch (layout.bitCount) {
            case 1:
            case 4:
            case 8: {
                const unsigned bits = layout.bitCount, perByte = 8 / bits;
                // For example, 4 bits at x 2 shift by 4 (the high nibble) and at x 3 by 0; 1 bit
                // at x 0 shifts by 7.
                const unsigned shift = 8 - bits * (x % perByte + 1);
                std::uint8_t& byte = row[x / perByte];
                // Only this pixel's bits are cleared before the index is or-ed in, so neighbours
                // in the same byte survive.
                byte = std::uint8_t((byte & ~(((1u << bits) - 1) << shift)) | (matcher->nearest(colour) << shift));
                break;
            }
            case 16:
                writeU16(row + 2 * x, std::uint16_t(packMasked(colour, layout.masks)));
                break;
            case 24:
                row[3 * x] = std::uint8_t(blueOf(colour));
                row[3 * x + 1] = std::uint8_t(greenOf(colour));
                row[3 * x + 2] = std::uint8_t(redOf(colour));
                break;
            case 32:
                writeU32(row + 4 * x, packMasked(colour, layout.masks));
                break;
            default:
                break;
            }
        }
    }
}

// Only an area lying wholly inside the surface is read; a partial overlap returns empty rather
// than clipping.
std::vector<std::uint32_t> readSurface(DcHandle dc, const Rect& area)
{
    const std::optional<Surface> surface = surfaceOf(findDc(dc));
    if (!surface || area.empty() || intersect(area, Rect{0, 0, surface->size.width, surface->size.height}) != area)
        return {};
    std::vector<std::uint32_t> pixels(std::size_t(area.width()) * std::size_t(area.height()));
    if (!surface->read(area, pixels.data()))
        return {};
    return pixels;
}

} // namespace imvertia::gdi
