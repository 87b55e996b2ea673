// The published tables of the colour maps (color_map_tables.cpp, with their
// sources): 256 entries from the bottom of the value range to the top.
#pragma once

#include <array>

namespace surfgram {

using ColorTable = std::array<std::array<float, 3>, 256>;

extern const ColorTable kViridisTable;
extern const ColorTable kCividisTable;
extern const ColorTable kMagmaTable;
extern const ColorTable kInfernoTable;
extern const ColorTable kPlasmaTable;
extern const ColorTable kCoolwarmTable;

}  // namespace surfgram
