// The command's naming rule for the scene file it writes.
#pragma once

#include <string>
#include <string_view>

namespace surfgram {

// The scene file's name for a matrix file path ("data.txt" -> "data.scn",
// "data.csv.gz" -> "data.scn").
std::string scene_file_name(std::string_view input_path);

}  // namespace surfgram
