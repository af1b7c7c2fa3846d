// Memory surfaces: copies and scaled copies of a bitmap resource, clipped to both pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/process/module.h"
#include "platform/window/gdi.h"
#include "platform/window/surface.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The surface's rows as text, one letter per pixel: the bitmap's red 0x10..0x40 are a..d,
// its blue 0x10..0x40 are A..D, white is '.'.
std::vector<std::string> Rows(HDC dc, int width, int height) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      if (c == kWhite) {
        row += '.';
      } else if (GetRValue(c) != 0) {
        row += static_cast<char>('a' + GetRValue(c) / 0x10 - 1);
      } else {
        row += static_cast<char>('A' + GetBValue(c) / 0x10 - 1);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bitmap_ = LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(301));
    ASSERT_NE(bitmap_, nullptr);
    dc_ = CreateSurface(6, 4);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    DeleteSurface(dc_);
    DeleteObject(bitmap_);
  }
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
};

TEST_F(SurfaceTest, BitBltCopiesAndClipsToBothPictures) {
  EXPECT_EQ(Rows(dc_, 6, 4), (std::vector<std::string>{"......", "......", "......", "......"}));
  ASSERT_TRUE(BitBlt(dc_, 1, 1, 4, 2, bitmap_, 0, 0, SRCCOPY));
  EXPECT_EQ(Rows(dc_, 6, 4), (std::vector<std::string>{"......", ".abcd.", ".ABCD.", "......"}));
  // Past the right and bottom edges, from an inner source point and over the bitmap's end.
  ASSERT_TRUE(BitBlt(dc_, 4, 3, 5, 5, bitmap_, 1, 0, SRCCOPY));
  EXPECT_EQ(Rows(dc_, 6, 4), (std::vector<std::string>{"......", ".abcd.", ".ABCD.", "....bc"}));
  ASSERT_TRUE(BitBlt(dc_, -2, 0, 4, 1, bitmap_, 0, 1, SRCCOPY));
  EXPECT_EQ(Rows(dc_, 6, 4)[0], "CD....");
}

TEST_F(SurfaceTest, StretchBltScalesByNearestPixel) {
  ASSERT_TRUE(StretchBlt(dc_, 0, 0, 6, 4, bitmap_, 1, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(Rows(dc_, 6, 4), (std::vector<std::string>{"bbbccc", "bbbccc", "BBBCCC", "BBBCCC"}));
  ASSERT_TRUE(StretchBlt(dc_, 0, 0, 2, 1, bitmap_, 0, 0, 4, 2, SRCCOPY));  // shrinking skips pixels
  EXPECT_EQ(Rows(dc_, 6, 4)[0], "acbccc");
}

TEST_F(SurfaceTest, RefusesBadHandlesSizesAndOperations) {
  EXPECT_EQ(CreateSurface(0, 5), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetPixel(dc_, 6, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc_, -1, 0), CLR_INVALID);
  EXPECT_FALSE(BitBlt(dc_, 0, 0, 4, 2, bitmap_, 0, 0, 0x00EE0086 /* SRCPAINT */));
  EXPECT_FALSE(StretchBlt(dc_, 0, 0, 4, 2, bitmap_, 0, 0, 0, 2, SRCCOPY));
  EXPECT_FALSE(BitBlt(dc_, 0, 0, 4, 2, reinterpret_cast<HBITMAP>(GetStockObject(WHITE_BRUSH)), 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HDC gone = CreateSurface(2, 2);
  ASSERT_TRUE(DeleteSurface(gone));
  EXPECT_FALSE(DeleteSurface(gone));
  EXPECT_FALSE(BitBlt(gone, 0, 0, 4, 2, bitmap_, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(gone, 0, 0), CLR_INVALID);
  EXPECT_EQ(Rows(dc_, 6, 4)[0], "......");  // nothing refused drew anything
}

}  // namespace
