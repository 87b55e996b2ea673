// The first bytes of a file, for telling what kind of file it is.
#pragma once

#include <string>

namespace surfgram {

// Up to the first 64 KiB of the file: enough for its first lines. Empty when
// it cannot be opened; what was read before a read error.
std::string read_file_start(const std::string& path);

}  // namespace surfgram
