/* Imvertia: BMP, packed-DIB and JPEG conversion, drawing on device
 * contexts, screen capture and transition effects.
 *
 * Plain C interface. Paths are narrow (UTF-8) strings. Conversions return 1 on
 * success and 0 on failure; functions that make a handle return a null handle
 * on failure. No function raises or aborts on bad input: a stale, freed or
 * foreign handle is treated as no handle.
 *
 * A packed DIB is one movable memory block holding a 40-byte bitmap
 * information header, its colour table and its pixel rows (bottom row first,
 * rows padded to 4 bytes). Whoever holds a handle frees it with DibFree unless
 * a call says it takes the handle over.
 */
#ifndef IMVERTIA_H
#define IMVERTIA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IMV_API __attribute__((visibility("default")))

/* Handle of a movable memory block (a packed DIB travels as one). */
typedef struct ImvGlobalHandle_* ImvGlobal;

/* --- Conversions ------------------------------------------------------- */

/* Reads a BMP file and writes it as a baseline JPEG file. colour 0 writes a
 * one-component grayscale JPEG, any other value a colour one. A quality
 * outside 1..100 means 75. The JPEG appears only when it was written whole. */
IMV_API int BmpToJpg(const char* bmpPath, const char* jpgPath, int32_t colour, int32_t quality);

/* Writes the packed DIB as a JPEG file. The handle is freed by the call,
 * whatever the result. */
IMV_API int DIBToJpg(ImvGlobal dib, const char* jpgPath, int32_t colour, int32_t quality);

/* Decodes a JPEG file and writes it as a BMP file of 1, 4 or 8 bits per pixel;
 * any other bitCount means 24. The BMP file is left untouched on failure. */
IMV_API int JpgToBmp(const char* jpgPath, const char* bmpPath, int32_t bitCount);

/* --- Memory blocks and DIBs -------------------------------------------- */

/* A zero-filled movable block of the given size; null when it cannot be had. */
IMV_API ImvGlobal ImvGlobalAlloc(size_t bytes);
/* Pointer to the block's bytes (adds a lock); null for no block. The
 * pointer stays valid until the block is freed. */
IMV_API void* ImvGlobalLock(ImvGlobal block);
/* Releases one lock; 1 while the block stays locked, 0 otherwise. */
IMV_API int ImvGlobalUnlock(ImvGlobal block);
/* Size in bytes; 0 for no block. */
IMV_API size_t ImvGlobalSize(ImvGlobal block);
/* Frees the block; 1 when a block was freed, 0 for no block. */
IMV_API int ImvGlobalFree(ImvGlobal block);

/* A new packed DIB of the given size (width > 0, height > 0) and bit count
 * (1, 4, 8, 16, 24 or 32), with a 40-byte header, an all-black colour table of
 * 2^bitCount entries for 8 bits or fewer, and zeroed pixels. */
IMV_API ImvGlobal ImvDibCreate(int32_t width, int32_t height, int32_t bitCount);
/* Frees a packed DIB (as ImvGlobalFree). */
IMV_API void DibFree(ImvGlobal dib);

/* --- Device contexts, bitmaps and palettes ----------------------------- */

/* A device context: a memory surface of its own or the screen (X11). */
typedef struct ImvDC_* ImvDC;
/* A bitmap made by a capture; the caller deletes it with ImvDeleteBitmap. */
typedef struct ImvBitmap_* ImvBitmap;
typedef struct ImvPalette_* ImvPalette;
/* An X11 window id; 0 is no window. */
typedef unsigned long ImvWindow;

/* Right and bottom are exclusive. */
typedef struct ImvRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} ImvRect;

/* Ternary raster operations. */
#define IMV_SRCCOPY 0x00CC0020u
#define IMV_SRCPAINT 0x00EE0086u
#define IMV_SRCAND 0x008800C6u
#define IMV_SRCINVERT 0x00660046u
#define IMV_NOTSRCCOPY 0x00330008u
#define IMV_DSTINVERT 0x00550009u
#define IMV_BLACKNESS 0x00000042u
#define IMV_WHITENESS 0x00FF0062u

/* A memory device context drawing on a zeroed surface of its own, stored as
 * blue-green-red-unused pixels. bitsPerPixel (1, 4, 8, 16, 24 or 32) is the
 * depth it reports; with 8 or fewer it behaves as a palette display: every
 * pixel snaps to the static colours and the palette last realized. */
IMV_API ImvDC ImvCreateMemoryDC(int32_t width, int32_t height, int32_t bitsPerPixel);
/* A device context on an X11 window (0: the whole screen); null without a
 * display (DISPLAY unset) or for a window that does not exist. */
IMV_API ImvDC ImvGetWindowDC(ImvWindow window);
IMV_API int ImvDeleteDC(ImvDC dc);
/* Copies the pixels (0x00RRGGBB, top row first) of an area of the context's
 * surface into out (room for width × height values); 1, or 0 when the area
 * is not wholly on the surface. */
IMV_API int ImvReadPixels(ImvDC dc, const ImvRect* area, uint32_t* out);
/* Width and height of a bitmap; 1, or 0 for no bitmap. */
IMV_API int ImvGetBitmapSize(ImvBitmap bitmap, int32_t* width, int32_t* height);
IMV_API int ImvDeleteBitmap(ImvBitmap bitmap);
IMV_API int ImvDeletePalette(ImvPalette palette);

/* --- Drawing ------------------------------------------------------------ */

/* Source rectangles are in image coordinates, row 0 at the top. */

/* Draws the source rectangle of a packed DIB into the destination rectangle
 * (stretched, SRCCOPY whatever rop says). A DIB deeper than 8 bits on a
 * context of 8 bits or fewer is dithered to the 3-3-2 colours. The palette
 * is the caller's, or made from the DIB's colour table. Returns the scan
 * lines drawn, 0 on failure. */
IMV_API int PaintDIB(ImvDC dc, const ImvRect* destination, ImvGlobal dib, const ImvRect* source, ImvPalette palette,
                     uint32_t rop);
/* As PaintDIB, always through the 3-3-2 dither. */
IMV_API int DitherDisplayDIB(ImvDC dc, const ImvRect* destination, ImvGlobal dib, const ImvRect* source, uint32_t rop);
/* Copies (equal sizes) or stretches a bitmap's source rectangle with rop;
 * nonzero on success. */
IMV_API int PaintBitmap(ImvDC dc, const ImvRect* destination, ImvBitmap bitmap, const ImvRect* source,
                        ImvPalette palette, uint32_t rop);

/* Draws a JPEG file: stretched (a source width or height of -1 means the
 * image's), whole at (x, y), or a part. 0 when the file cannot be loaded. */
IMV_API int PaintJPG(const char* path, ImvDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                     int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop);
IMV_API int PaintJPG2(const char* path, ImvDC dc, int32_t x, int32_t y, uint32_t rop);
IMV_API int PaintJPG3(const char* path, ImvDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                      int32_t sourceY, uint32_t rop);
/* Draws a JPEG file with transition effect 1 to 20 at (x, y): step is the
 * strip size (1 to 18), the block size (19) or the number of fade frames
 * (20); delay is the wait between frames in milliseconds, during which the
 * calling thread is blocked. 1 when the effect ran; 0 for a file that cannot
 * be loaded, an effect out of range, a negative delay or (1 to 19) a step
 * below 1. */
IMV_API int PaintJPG4(const char* path, ImvDC dc, int32_t effect, int32_t x, int32_t y, int32_t step, int32_t delay,
                      uint32_t rop);

/* --- Screen capture ----------------------------------------------------- */

/* The area of the screen, clipped to it, as a new bitmap; null for an empty
 * area, one off the screen, or without a display. Under Wayland only X
 * clients are seen. */
IMV_API ImvBitmap CopyScreenToBitmap(const ImvRect* area);
/* selector 1: the window with its frame; 2: its client area. */
IMV_API ImvBitmap CopyWindowToBitmap(ImvWindow window, int32_t selector);
/* A rectangle in the window's client coordinates (left as given). */
IMV_API ImvBitmap CopyClientRectToBitmap(ImvWindow window, ImvRect* area);
/* The same as packed DIBs (24 bits on a true-colour display). */
IMV_API ImvGlobal CopyScreenToDIB(const ImvRect* area);
IMV_API ImvGlobal CopyWindowToDIB(ImvWindow window, int32_t selector);
IMV_API ImvGlobal CopyClientRectToDIB(ImvWindow window, ImvRect* area);

/* --- Messages ----------------------------------------------------------- */

#define IMV_JPEG_WARNING_TITLE "JPEG Error"
#define IMV_JPEG_FATAL_TITLE "JPEG Fatal Error"

/* Receives libjpeg's messages: title IMV_JPEG_WARNING_TITLE for the first
 * warning of an operation, IMV_JPEG_FATAL_TITLE for an error that ends it. */
typedef void (*ImvMessageHandler)(void* context, const char* title, const char* text);

/* Routes the messages to handler (called on the converting thread); a null
 * handler restores the default, which writes them to standard error. */
IMV_API void ImvSetMessageHandler(ImvMessageHandler handler, void* context);

#ifdef __cplusplus
}
#endif

#endif /* IMVERTIA_H */
