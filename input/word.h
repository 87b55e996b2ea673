// Word splitting of a text line at a set of delimiter characters.
#pragma once

#include <string_view>

namespace surfgram {

inline constexpr std::string_view kFirstWordDelimiters = " \t,\n\r";
inline constexpr std::string_view kFieldDelimiters = " \t,";

// Takes the first word out of buf into word. Leading delimiters are skipped;
// the word runs up to (not including) the next delimiter; buf keeps the rest,
// starting with that delimiter. At the end of the text both become empty.
void next_word(std::string_view& buf, std::string_view& word, std::string_view delimiters);

}  // namespace surfgram
