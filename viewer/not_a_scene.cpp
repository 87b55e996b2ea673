// What to say of a file that is no scene: what kind of file it is when its
// first bytes tell (a table of known kinds: a NumPy array, a glTF model, a
// picture ...); else that it holds no scene element, and, when its first
// bytes look like a matrix of numbers (the input of surfgram, given to the
// viewer by mistake), where scene files come from.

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

namespace {

// A kind of file that is no scene, told by its first bytes.
struct KnownKind {
  std::string_view start;
  const char* message;  // why it is refused, after the file's name
};

// Binary files that people give the viewer by mistake: their data stops
// the scene parser at its first NUL byte or strange character, so their
// kind is told first.
constexpr KnownKind kKnownKinds[] = {
    {"\x93NUMPY",
     "holds no scene elements (it is a NumPy array file; surfgram makes scene files from such files)"},
    {"glTF",
     "is a glTF model (binary glTF, .glb), not a scene file; scenevu reads scene files (.scn), as surfgram "
     "writes them, and writes glTF models with --gltf"},
    {"\x89PNG\r\n\x1a\n", "is a PNG picture, not a scene file"},
    {"\xff\xd8\xff", "is a JPEG picture, not a scene file"},
    {"GIF87a", "is a GIF picture, not a scene file"},
    {"GIF89a", "is a GIF picture, not a scene file"},
    {std::string_view("II*\0", 4), "is a TIFF picture, not a scene file"},
    {std::string_view("MM\0*", 4), "is a TIFF picture, not a scene file"},
    {"%PDF-", "is a PDF document, not a scene file"},
    {"PK\x03\x04", "is a ZIP archive, not a scene file"},
    {"\x1f\x8b", "is compressed with gzip, not a scene file; uncompress it first (gunzip)"},
    {"\x7f"
     "ELF",
     "is a program, not a scene file"},
};

}  // namespace

std::string known_kind_message(std::string_view start) {
  for (const KnownKind& k : kKnownKinds)
    if (start.substr(0, k.start.size()) == k.start) return k.message;
  return "";
}

std::string not_a_scene_message(const std::string& path) {
  std::string start = surfgram::read_file_start(path);
  if (std::string known = known_kind_message(start); !known.empty()) return known;
  std::string message = "holds no scene elements";
  if (looks_like_matrix(start))
    message += " (it looks like a matrix of numbers; surfgram makes scene files from such files)";
  return message;
}

}  // namespace scenevu
