#include "input/number.h"

#include <cstdlib>
#include <string>

namespace surfgram {

bool parse_float(std::string_view text, float& out) {
  std::string s(text);  // TODO: the exact reader
  char* end = nullptr;
  float v = std::strtof(s.c_str(), &end);
  if (end == s.c_str()) return false;
  out = v;
  return true;
}

bool parse_int(std::string_view text, int& out) {
  std::string s(text);  // TODO
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace surfgram
