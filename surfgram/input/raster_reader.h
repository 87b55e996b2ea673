// Rasters through GDAL: every format the installed GDAL opens (GeoTIFF,
// NetCDF, HDF5, ESRI grids, ...), chosen by GDAL's own identification of the
// file's content. One band of the raster (or one 2-D slice of a variable of
// a NetCDF or HDF5 file) becomes the grid, row 0 at the top of the raster
// (north, for a north-up raster); the band's no-data value and mask give
// missing values (NaN); its scale and offset are applied. Rasters over 1000
// rows or 999 columns are reduced by block means as they stream by. GDAL's
// own messages never reach the console: its first failure becomes the one
// error line.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

// True when the file at path is a raster by GDAL's identification.
bool raster_file_identified(const std::string& path);

// The same on the bytes of a whole file; name stands for the file.
bool raster_bytes_identified(std::string_view bytes, const std::string& name);

// Reads the band or slice the options choose of the raster at path into grid
// (freshly reset).
ReadResult read_raster_file(const std::string& path, const ReadOptions& options, Grid& grid);

// The same on the bytes of a whole file; name stands for the file in
// messages. A format whose library reads only files (HDF5, for one) fails
// here with GDAL's reason.
ReadResult read_raster_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                             Grid& grid);

}  // namespace surfgram
