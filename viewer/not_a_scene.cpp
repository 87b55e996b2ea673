// What to say of a file in which no scene element was found: that it holds
// none, and, when its first bytes look like a matrix of numbers or it is a
// NumPy array file (the input of surfgram, given to the viewer by mistake),
// where scene files come from.

#include <cctype>
#include <string_view>

#include "common/file_start.h"
#include "common/number_read.h"
#include "viewer/not_a_scene.h"

namespace scenevu {

bool looks_like_matrix(std::string_view text) {
  if (text.find('<') != std::string_view::npos) return false;
  // The last line may be cut off by the sample's end.
  std::size_t end = text.rfind('\n');
  if (end != std::string_view::npos && end + 1 < text.size()) text = text.substr(0, end + 1);
  std::size_t numbers = 0, words = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto separator = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ';'; };
    while (i < text.size() && separator(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    if (j > i) {
      std::string_view word = text.substr(i, j - i);
      float value;
      ++words;
      if (surfgram::parse_whole_float(word, value)) ++numbers;
    }
    i = j;
  }
  // Mostly numbers: a header line or "next" lines are words among them.
  return numbers >= 2 && numbers * 3 >= words * 2;
}

bool is_numpy_file(std::string_view text) { return text.substr(0, 6) == "\x93NUMPY"; }

std::string not_a_scene_message(const std::string& path) {
  std::string start = surfgram::read_file_start(path);
  std::string message = "holds no scene elements";
  if (is_numpy_file(start))
    message += " (it is a NumPy array file; surfgram makes scene files from such files)";
  else if (looks_like_matrix(start))
    message += " (it looks like a matrix of numbers; surfgram makes scene files from such files)";
  return message;
}

bool starts_as_numpy_file(const std::string& path) {
  return is_numpy_file(surfgram::read_file_start(path).substr(0, 6));
}

}  // namespace scenevu
