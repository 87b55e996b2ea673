#include "cli/scene_file_name.h"

namespace surfgram {

std::string scene_file_name(std::string_view input_path) {
  std::string name(input_path);
  // Scan backward from the last character down to the second: the first '.'
  // cuts the name there, the first '/' stops without cutting. The first
  // character is cut only if it is a '.'.
  std::size_t cut = std::string::npos;
  bool stopped = false;
  for (std::size_t k = name.size(); k-- > 1;) {
    if (name[k] == '.') {
      cut = k;
      stopped = true;
      break;
    }
    if (name[k] == '/') {
      stopped = true;
      break;
    }
  }
  if (!stopped && !name.empty() && name[0] == '.') cut = 0;
  if (cut != std::string::npos) name.resize(cut);
  name += ".scn";
  return name;
}

}  // namespace surfgram
