#pragma once
// Frames are kept as doubles in the platform layer and rounded only at the Qt edge.

namespace platform {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
