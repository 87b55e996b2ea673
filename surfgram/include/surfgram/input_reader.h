// The one entry to reading a matrix file in any of its layouts.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

enum class InputLayout {
  kMatrix,  // the plain or indexed layout
  kGrid,    // one line a row: names ending in .csv or .tsv (any case), or -grid
  kNpy,     // names ending in .npy (any case)
  kXyz,     // x y z points: names ending in .xyz (any case), or -xyz, or by
            // content: three numbers a line in blocks of equal length
            // separated by blank lines
  kRaster,  // by content, when no name chooses a layout: a file GDAL knows
            // as a raster and the plain and indexed layouts would refuse
};

// The layout of the file at path: by its name or -grid, else by its
// content.
InputLayout choose_layout(const std::string& path, const ReadOptions& options);

// Reads the file at path in its layout into grid (freshly reset). After a
// plain-layout read that failed or gave fewer than 2 rows or columns, and
// whose first data line held two or more numbers, the result's hint
// suggests -grid.
ReadResult read_input(const std::string& path, const ReadOptions& options, Grid& grid);

// The same on the bytes of a file held in memory; name chooses the layout
// as a path does, the bytes as a file's content does, and name names the
// file in messages.
ReadResult read_input_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                            Grid& grid);

}  // namespace surfgram
