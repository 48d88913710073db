/* Imvertia: BMP, packed-DIB and JPEG conversion.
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
