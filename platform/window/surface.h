// Drawing surfaces: a device-context handle over a pixel buffer in memory, onto which bitmaps
// are copied (BitBlt) or scaled (StretchBlt). Pixels are COLORREF values; a new surface is
// white. Handles are process-wide and thread-safe.
#pragma once

#include "platform/core/win_types.h"
#include "platform/window/gdi.h"

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// A width x height memory surface; null for a size below 1 (ERROR_INVALID_PARAMETER).
HDC CreateSurface(int width, int height);
// FALSE for an unknown handle.
BOOL DeleteSurface(HDC hdc);
// CLR_INVALID outside the surface or for an unknown handle.
COLORREF GetPixel(HDC hdc, int x, int y);

// Copies the bitmap's (srcX, srcY, width, height) part to (x, y); the parts outside either
// picture are left out. FALSE for an unknown handle or a raster operation other than SRCCOPY.
BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY, DWORD rop);
// Scales the bitmap's (srcX, srcY, srcWidth, srcHeight) part onto (x, y, width, height),
// nearest pixel; sizes must be positive.
BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
