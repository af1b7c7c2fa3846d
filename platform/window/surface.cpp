/*
 * Keeps an in-memory table of pixel surfaces, each reached through an HDC-shaped handle and
 * holding a grid of COLORREF that starts white. CreateSurface adds a surface and GetPixel reads
 * from one. BitBlt and StretchBlt copy a bitmap's pixels, fetched through rv::gdi::ImageOf, onto a
 * surface, and DeleteSurface removes it. The handles are numbers from a counter, not addresses.
 */
#include "platform/window/surface.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/core/core.h"

namespace {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
};

struct Table {
  std::mutex lock;
  std::map<ULONG_PTR, Surface> surfaces;
  // Only ever incremented by 4, so a handle is not handed out again after DeleteSurface.
  ULONG_PTR next = 0x5D000;
};

Table& Surfaces() {
  static Table table;
  return table;
}

// Bitmap pixels are 0xAARRGGBB; surfaces hold COLORREF (0x00BBGGRR).
COLORREF ToColorRef(std::uint32_t argb) {
  // Alpha is dropped. For example, 0xFF102030 becomes RGB(0x10, 0x20, 0x30), that is 0x00302010.
  return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

BOOL Blit(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY, int srcWidth,
          int srcHeight, DWORD rop) {
  if (rop != SRCCOPY || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (rv::gdi::KindOf(bitmap) != rv::gdi::Kind::Bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The image is fetched before the table lock is taken.
  std::optional<rv::res::Image> image = rv::gdi::ImageOf(bitmap);
  if (!image) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Table& t = Surfaces();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.surfaces.find(reinterpret_cast<ULONG_PTR>(hdc));
  if (it == t.surfaces.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Surface& s = it->second;
  for (int dy = 0; dy < height; ++dy) {
    const long long ty = static_cast<long long>(y) + dy;
    // Integer scaling picks the lower nearest source row. For example, with height 4 and srcHeight
    // 2, dy 0..3 reads rows srcY+0, +0, +1, +1. The long long math keeps dy * srcHeight from
    // overflowing.
    const long long sy = srcY + static_cast<long long>(dy) * srcHeight / height;
    // Pixels outside either picture are skipped, so a partly clipped blit still returns TRUE.
    if (ty < 0 || ty >= s.height || sy < 0 || sy >= image->height) continue;
    for (int dx = 0; dx < width; ++dx) {
      const long long tx = static_cast<long long>(x) + dx;
      const long long sx = srcX + static_cast<long long>(dx) * srcWidth / width;
      if (tx < 0 || tx >= s.width || sx < 0 || sx >= image->width) continue;
      s.pixels[static_cast<size_t>(ty * s.width + tx)] =
          ToColorRef(image->pixels[static_cast<size_t>(sy * image->width + sx)]);
    }
  }
  return TRUE;
}

}  // namespace

HDC CreateSurface(int width, int height) {
  // Caps a surface at 2^28 pixels, so the pixel vector's size stays bounded.
  if (width < 1 || height < 1 || static_cast<long long>(width) * height > (1LL << 28)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& t = Surfaces();
  std::lock_guard<std::mutex> guard(t.lock);
  ULONG_PTR id = t.next;
  t.next += 4;
  t.surfaces[id] = Surface{width, height,
                           std::vector<COLORREF>(static_cast<size_t>(width) * height, RGB(255, 255, 255))};
  return reinterpret_cast<HDC>(id);
}

BOOL DeleteSurface(HDC hdc) {
  Table& t = Surfaces();
  std::lock_guard<std::mutex> guard(t.lock);
  // TRUE only when the handle named an existing surface.
  return t.surfaces.erase(reinterpret_cast<ULONG_PTR>(hdc)) == 1 ? TRUE : FALSE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Table& t = Surfaces();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.surfaces.find(reinterpret_cast<ULONG_PTR>(hdc));
  if (it == t.surfaces.end()) return CLR_INVALID;
  const Surface& s = it->second;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
  return s.pixels[static_cast<size_t>(y) * s.width + x];
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY, DWORD rop) {
  // With the source size equal to the destination size, Blit maps each pixel one to one.
  return Blit(hdc, x, y, width, height, bitmap, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  return Blit(hdc, x, y, width, height, bitmap, srcX, srcY, srcWidth, srcHeight, rop);
}
