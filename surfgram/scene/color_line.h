#pragma once
// The colour line that sets the current colour before the faces it colours:
// <col r="R" g="G" b="B" t="1"/>, each channel a float printed with %g.
// Shared by the surface, on its per-cell path, and the colour bar.

#include "surfgram/scene_output.h"

namespace surfgram {

inline constexpr char kColorR[] = "<col r=\"";
inline constexpr char kColorG[] = "\" g=\"";
inline constexpr char kColorB[] = "\" b=\"";
inline constexpr char kColorEnd[] = "\" t=\"1\"/>\n";
inline constexpr std::size_t kColorBytes = room({kColorR, kColorG, kColorB, kColorEnd}, 3);
static_assert(kColorBytes <= SceneBuffer::kMaxReserve);

inline void write_color_line(SceneBuffer& out, float red, float green, float blue) {
  char* p = out.reserve(kColorBytes);
  p = format_g(append(p, kColorR), red);
  p = format_g(append(p, kColorG), green);
  p = format_g(append(p, kColorB), blue);
  out.advance(append(p, kColorEnd));
}

}  // namespace surfgram
