// The matrix file reader: plain layout (one value a line, rows closed by
// "next" lines) and indexed layout (row, column, value under a
// "! Real Matrix[" header on line 1).
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/input/byte_source.h"

namespace surfgram {

// Reads the file at path into grid (which must be freshly reset). Returns the
// empty string on success, else the one message line to print (ending in a
// line end). A gzip-compressed file is read as the text it holds.
std::string read_file(const std::string& path, Grid& grid);

// The same on text already in memory (the whole file's bytes).
std::string read_matrix_text(std::string_view text, Grid& grid);

// The same on a source from its position on (a pipe); name names it in the
// message of a read error.
std::string read_matrix_source(ByteSource& source, const std::string& name, Grid& grid);

}  // namespace surfgram
