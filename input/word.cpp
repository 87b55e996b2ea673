/*
 * Splits text by moving two views along it without copying, so both are valid only while the
 * characters under them live.
 */
#include "input/word.h"

namespace surfgram {

void next_word(std::string_view& buf, std::string_view& word, std::string_view delimiters) {
  const std::size_t start = buf.find_first_not_of(delimiters);
  if (start == std::string_view::npos) {
    word = {};
    buf = {};
    return;
  }
  const std::size_t stop = buf.find_first_of(delimiters, start);
  if (stop == std::string_view::npos) {
    word = buf.substr(start);
    buf = {};
    return;
  }
  word = buf.substr(start, stop - start);
  // "a, b" leaves ", b".
  buf = buf.substr(stop);
}

}  // namespace surfgram
