// The one entry to reading a matrix file in any of its layouts.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

// Names ending in .gz choose by the name before it: data.csv.gz is a CSV
// file. What a file holds chooses before its name: a file that begins with
// the .npy or the zip mark (after gzip compression) is read as .npy or .npz.
enum class InputLayout {
  kMatrix,  // the plain or indexed layout
  kGrid,    // one line a row: names ending in .csv or .tsv (any case), or -grid
  kNpy,     // names ending in .npy (any case)
  kNpz,     // names ending in .npz (any case)
  kXyz,     // x y z points: names ending in .xyz (any case), or -xyz, or by
            // content: three numbers a line in blocks of equal length
            // separated by blank lines
  kRaster,  // by content, when nothing else chooses a layout: a file GDAL
            // knows as a raster and the plain and indexed layouts would refuse
};

// The layout of the file at path: by its first bytes (after gzip
// compression: a .npy or zip mark), by its name or -grid, else by its
// content.
InputLayout choose_layout(const std::string& path, const ReadOptions& options);

// The path that stands for standard input, and the name messages give it.
inline constexpr std::string_view kStandardInput = "-";
inline constexpr std::string_view kStandardInputPath = "/dev/stdin";

// Reads the file at path in its layout into grid (freshly reset); "-" reads
// standard input. A gzip-compressed file is read as what it holds. A file
// that is no regular file (a pipe, a device, standard input) is read once,
// as it comes; its layout is chosen as for a file named like it, or by what
// it holds, and in the grid layout it is not looked at before the read.
// After a plain-layout read that failed or gave fewer than 2 rows or
// columns, and whose first data line held two or more numbers, the result's
// hint suggests -grid. A file that holds no numbers gets one line that names
// what it looks like.
ReadResult read_input(const std::string& path, const ReadOptions& options, Grid& grid);

// The same on the bytes of a file held in memory; name chooses the layout
// as a path does, the bytes as a file's content does, and name names the
// file in messages.
ReadResult read_input_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                            Grid& grid);

}  // namespace surfgram
