// Word splitting of a text line at a set of delimiter characters, and a
// comparison of a word in any case.
#pragma once

#include <array>
#include <string_view>

namespace surfgram {

// A set of delimiter characters as a lookup table.
class DelimiterSet {
 public:
  constexpr explicit DelimiterSet(std::string_view chars) : is_{} {
    for (char c : chars) is_[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool contains(char c) const { return is_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> is_;
};

// The set that ends the first word of every line, and the set that ends the
// further words of an indexed data line (which leaves the line end in the
// last word).
inline constexpr DelimiterSet kFirstWordDelimiters{" \t,\n\r"};
inline constexpr DelimiterSet kFieldDelimiters{" \t,"};

// Takes the first word out of buf into word. Leading delimiters are skipped;
// the word runs up to (not including) the next delimiter; buf keeps the rest,
// starting with that delimiter. At the end of the text both become empty.
inline void next_word(std::string_view& buf, std::string_view& word, const DelimiterSet& delimiters) {
  std::size_t k = 0;
  const std::size_t n = buf.size();
  while (k < n && delimiters.contains(buf[k])) ++k;
  const std::size_t start = k;
  while (k < n && !delimiters.contains(buf[k])) ++k;
  word = buf.substr(start, k - start);
  buf = k < n ? buf.substr(k) : std::string_view{};
}

// True when s is lower_word in any case: ASCII letters of s compared as
// lower case, every other byte as it is.
inline bool equals_lower(std::string_view s, std::string_view lower_word) {
  if (s.size() != lower_word.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const char c = (s[k] >= 'A' && s[k] <= 'Z') ? static_cast<char>(s[k] - 'A' + 'a') : s[k];
    if (c != lower_word[k]) return false;
  }
  return true;
}

// The same with the delimiters given as text.
void next_word(std::string_view& buf, std::string_view& word, std::string_view delimiters);

}  // namespace surfgram
