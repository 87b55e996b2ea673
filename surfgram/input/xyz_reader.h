// Three-column x y z files: one point a line, its x, its y and its value,
// separated by blanks, tabs or commas. The points lie on a lattice: the
// distinct x values are its columns, the distinct y values its rows, each in
// the order the file first gives them when that order rises or falls, else
// rising. Scan lines may be separated by blank lines, x or y running
// fastest, or the points may come in any order. A lattice point the file
// does not give is a hole (a missing value); a point whose x or y no other
// point shares lies on no line of the lattice and is an error, as is a point
// given twice. Lines beginning with # or ! are comments; a value nan (any
// case), NA, N/A or null is missing. Lattices over 1000 rows or 999 columns
// are reduced by block means.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

// Reads the file at path into grid (freshly reset).
ReadResult read_xyz_file(const std::string& path, const ReadOptions& options, Grid& grid);

// The same on the bytes of a whole file; name stands for the file in
// messages.
ReadResult read_xyz_text(std::string_view text, const std::string& name, const ReadOptions& options, Grid& grid);

// Whether text, the start of a file, is x y z points beyond doubt: every
// data line holds exactly three numbers (a first one may hold three names
// instead), and blank lines separate two or
// more blocks of equal length (the last block may be cut by the end of the
// start when complete is false).
bool looks_like_xyz_scan_lines(std::string_view text, bool complete);

}  // namespace surfgram
