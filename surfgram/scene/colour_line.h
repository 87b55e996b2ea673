#pragma once
// The colour line that sets the current colour before the faces it colours:
// <col r="R" g="G" b="B" t="1"/>, each channel a float printed with %g.
// Shared by the surface, on its per-cell path, and the colour bar.

#include "surfgram/scene_output.h"

namespace surfgram {

inline constexpr char kColourR[] = "<col r=\"";
inline constexpr char kColourG[] = "\" g=\"";
inline constexpr char kColourB[] = "\" b=\"";
inline constexpr char kColourEnd[] = "\" t=\"1\"/>\n";
inline constexpr std::size_t kColourBytes = room({kColourR, kColourG, kColourB, kColourEnd}, 3);
static_assert(kColourBytes <= SceneOutput::kMaxReserve);

inline void write_colour_line(SceneOutput& out, float red, float green, float blue) {
  char* p = out.reserve(kColourBytes);
  p = format_g(append(p, kColourR), red);
  p = format_g(append(p, kColourG), green);
  p = format_g(append(p, kColourB), blue);
  out.advance(append(p, kColourEnd));
}

}  // namespace surfgram
