// A frame read back from its PNG, for counting the pixels of one colour inside an object's
// rectangle.
#pragma once

#include <cstdlib>
#include <string>

#include "TZeltaImage.h"
#include "XSession.h"

struct FramePicture {
  TZeltaImage Image;
  bool Load(const std::string& path) { return Image.LoadFromFile(path.c_str(), ZIT_PNG) == 0; }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = Image.Bitmap.FileData + (static_cast<uint64_t>(y) * Image.Width + static_cast<uint64_t>(x)) * 4;
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
  // Pixels inside the rectangle whose channels are each within tolerance of rgb.
  int CountNear(const ScreenObject& area, uint32_t rgb, int tolerance) const {
    int count = 0;
    for (int y = area.Top; y < area.Top + area.Height && y < static_cast<int>(Image.Height); ++y)
      for (int x = area.Left; x < area.Left + area.Width && x < static_cast<int>(Image.Width); ++x) {
        uint32_t pixel = Rgb(x, y);
        bool near = true;
        for (int shift : {16, 8, 0})
          if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance)
            near = false;
        if (near) ++count;
      }
    return count;
  }
};

// The first object of that name lying inside the container's rectangle.
inline const ScreenObject* FindInside(const ScreenFrame& frame, const std::string& name, const ScreenObject& container) {
  for (const ScreenObject& object : frame.Objects)
    if (object.Name == name && object.Left >= container.Left && object.Top >= container.Top &&
        object.Left + object.Width <= container.Left + container.Width &&
        object.Top + object.Height <= container.Top + container.Height)
      return &object;
  return nullptr;
}
