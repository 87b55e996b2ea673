// NumPy .npz archives: a zip archive (zip64 too) of .npy files, each
// stored or deflated. The one 2-D array among them is read, as a .npy file
// is (see npy_reader.h), or the array that -array names (with or without
// its .npy); otherwise the message lists the arrays.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/input/byte_source.h"
#include "surfgram/read_options.h"

namespace surfgram {

// The zip archive's first bytes.
inline constexpr std::string_view kZipMagic = "PK\x03\x04";

// Reads the archive at path (gzip-compressed or not) into grid (freshly
// reset).
ReadResult read_npz_file(const std::string& path, const ReadOptions& options, Grid& grid);

// The same on the bytes of a whole file; name stands for the file in
// messages.
ReadResult read_npz_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options, Grid& grid);

// The same on a source at its start, which must be able to go back (its
// table of contents is at its end): a pipe is refused.
ReadResult read_npz_source(ByteSource& source, const std::string& name, const ReadOptions& options, Grid& grid);

}  // namespace surfgram
