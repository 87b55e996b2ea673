/*
 * Splits words at delimiters given as text, building their lookup table on each call.
 */
#include "surfgram/input/word.h"

namespace surfgram {

void next_word(std::string_view& buf, std::string_view& word, std::string_view delimiters) {
  next_word(buf, word, DelimiterSet(delimiters));
}

}  // namespace surfgram
