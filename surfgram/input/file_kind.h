// What a file that holds no matrix looks like, from its first bytes: for a
// message that names it and says what to do, instead of quoting its bytes.
#pragma once

#include <string>
#include <string_view>

namespace surfgram {

// The one error line for a file whose read failed, when its start (the
// first bytes of the file, or of what it holds gzip-compressed) looks like a
// known kind of file that is no matrix (an image, NetCDF, HDF5, a PDF, an
// archive, a scene file, ...), or, with any_binary, like binary data at all
// (a NUL byte, or many control codes); else empty. name names the file.
std::string foreign_file_message(std::string_view start, const std::string& name, bool compressed,
                                 bool any_binary);

}  // namespace surfgram
