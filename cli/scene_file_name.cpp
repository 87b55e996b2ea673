#include "cli/scene_file_name.h"

namespace surfgram {

std::string scene_file_name(std::string_view input_path) {
  std::string name(input_path);
  // A gzip-compressed file is named for what it holds: data.csv.gz writes
  // data.scn.
  if (const std::size_t n = name.size();
      n > 3 && name[n - 3] == '.' && (name[n - 2] | 0x20) == 'g' && (name[n - 1] | 0x20) == 'z')
    name.resize(n - 3);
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
