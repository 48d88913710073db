#pragma once

#include "imaging/dib/PackedDib.h"
#include "imaging/gdi/DeviceContext.h"
#include "imaging/gdi/Rect.h"

namespace imvertia {

using gdi::Rect;
using gdi::WindowId;

// Screen capture. Areas are clipped to the screen; an empty area, one wholly
// off the screen, a window that does not exist or no screen at all give 0.
BitmapHandle CopyScreenToBitmap(const Rect* area);
// selector (low 16 bits) 1: the window with its frame; 2: its client area.
BitmapHandle CopyWindowToBitmap(WindowId window, int selector);
// A rectangle in the window's client coordinates; the caller's rectangle is
// left as it was given.
BitmapHandle CopyClientRectToBitmap(WindowId window, Rect* area);

GlobalHandle CopyScreenToDIB(const Rect* area);
GlobalHandle CopyWindowToDIB(WindowId window, int selector);
GlobalHandle CopyClientRectToDIB(WindowId window, Rect* area);

// 2 to the power of the context's bits per pixel (the shift taken modulo 32).
int DevicePaletteEntries(gdi::DcHandle dc);
// The screen's system palette; 0 on a display of more than 8 bits per pixel,
// which has none.
PaletteHandle CaptureSystemPalette();

} // namespace imvertia
