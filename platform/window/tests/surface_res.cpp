// A 4 x 2 bitmap whose every pixel differs, so that a shifted or mirrored copy shows.
#include "platform/window/resource_builder.h"

RV_RESOURCES(set) {
  rv::res::Image image;
  image.width = 4;
  image.height = 2;
  image.pixels = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000,   // top row
                  0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};  // bottom row
  set.Bitmap(301, image);
}
