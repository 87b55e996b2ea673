// What to say of a file in which no scene element was found: that it holds
// none, and, when its first bytes look like a matrix of numbers or it is a
// NumPy array file (the input of surfgram, given to the viewer by mistake),
// where scene files come from.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <string_view>

#include "common/number_read.h"
#include "viewer/viewer.h"

namespace scenevu {

namespace {

// Up to 64 KB from the start of the file.
std::string first_bytes(const std::string& path) {
  std::string text(std::size_t(64) << 10, '\0');
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::size_t size = 0;
  while (size < text.size()) {
    ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(size);
  return text;
}

}  // namespace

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
  std::string start = first_bytes(path);
  std::string message = "holds no scene elements";
  if (is_numpy_file(start))
    message += " (it is a NumPy array file; surfgram makes scene files from such files)";
  else if (looks_like_matrix(start))
    message += " (it looks like a matrix of numbers; surfgram makes scene files from such files)";
  return message;
}

bool starts_as_numpy_file(const std::string& path) { return is_numpy_file(first_bytes(path).substr(0, 6)); }

}  // namespace scenevu
