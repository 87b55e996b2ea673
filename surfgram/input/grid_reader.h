// The grid layout: one text line a row, its fields the values from left to
// right (CSV, TSV, or fields separated by blanks and tabs).
//
// The delimiter is a comma when the first data line holds one, else a tab
// when it holds one, else runs of blanks and tabs. Fields are trimmed of
// blanks and of one pair of double quotes; an empty field, nan (any case),
// NA, N/A and null are missing values. Lines beginning with # or ! are
// comments, blank lines are skipped. A first data line that holds no number
// but some text, or exactly the integers 0, 1, ..., C-1 (C > 2), is a line
// of column names and is skipped, unless the options say otherwise.
// Grids over 1000 rows or 999 columns are reduced by block means. Lines of
// any length are read in bounded memory; a field must fit in 16 MiB.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

// Reads the file at path into grid (freshly reset). Files of more than 1000
// rows are read twice (to count the rows, then to average them).
ReadResult read_grid_file(const std::string& path, const ReadOptions& options, Grid& grid);

// The same on the bytes of a whole file; name stands for the file in
// messages.
ReadResult read_grid_text(std::string_view text, const std::string& name, const ReadOptions& options, Grid& grid);

// How many numbers the first data line of a grid-layout file holds (the line
// after it when it is a line of column names), and its line number; text is
// the start of the file. The reason to suggest the grid layout when another
// layout fails.
struct FirstRow {
  int numbers = 0;
  long long line = 0;
};
FirstRow first_row_numbers(std::string_view text);

}  // namespace surfgram
