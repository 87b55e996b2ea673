// The published tables of the colour maps (color_map_tables.cpp, with their
// sources): 256 entries from the bottom of the value range to the top.
#pragma once

#include <array>

namespace surfgram {

using ColourTable = std::array<std::array<float, 3>, 256>;

extern const ColourTable kViridisTable;
extern const ColourTable kCividisTable;
extern const ColourTable kMagmaTable;
extern const ColourTable kInfernoTable;
extern const ColourTable kPlasmaTable;
extern const ColourTable kCoolwarmTable;

}  // namespace surfgram
