// The window's keys: the README's window table and the manual page's WINDOW
// KEYS name exactly the inputs of the table the window is built from; an
// input finds its entry (a capital as its letter); the help made from the
// table reads as it always has.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scenevu/render/window_keys.h"
#include "scenevu/view.h"
#include "tests/run_binary.h"
#include "viewer/options.h"

namespace scenevu {
namespace {

std::string source_file(const char* relative) {
  return surfgram::testing::read_file_bytes(surfgram::testing::source_dir() + "/" + relative);
}

std::string trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

// The inputs a document names in one entry, "`h` or `?`" or "right drag,
// middle drag": the items between commas and "or", without their markup
// (backticks; a manual page's quotes and escaped minus signs).
void add_names(std::string entry, std::set<std::string>& names) {
  std::string plain;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] == '`' || entry[i] == '"') continue;
    if (entry.compare(i, 2, "\\-") == 0) continue;  // the '-' comes next
    if (entry.compare(i, 4, " or ") == 0) {
      plain += ',';
      i += 3;
      continue;
    }
    plain += entry[i];
  }
  std::size_t start = 0;
  while (start <= plain.size()) {
    std::size_t end = std::min(plain.find(',', start), plain.size());
    std::string name = trimmed(plain.substr(start, end - start));
    if (!name.empty()) names.insert(name);
    start = end + 1;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The first column of the README's table of window keys.
std::set<std::string> readme_names(const std::string& readme) {
  std::set<std::string> names;
  bool in_table = false;
  for (const std::string& line : lines_of(readme)) {
    if (line == "| key or mouse | action |") {
      in_table = true;
    } else if (in_table && line.rfind("|---", 0) != 0) {
      if (line.rfind("| ", 0) != 0) break;
      add_names(line.substr(2, line.find('|', 2) - 2), names);
    }
  }
  return names;
}

// The tags of the manual page's section WINDOW KEYS: the line after each .TP.
std::set<std::string> manual_names(const std::string& manual) {
  std::set<std::string> names;
  bool in_section = false, tag_next = false;
  for (const std::string& line : lines_of(manual)) {
    if (line.rfind(".SH", 0) == 0) {
      if (in_section) break;
      in_section = line == ".SH WINDOW KEYS";
    } else if (in_section && line.rfind(".TP", 0) == 0) {
      tag_next = true;
    } else if (tag_next) {
      tag_next = false;
      // A font macro (.B, .BR ...) sets the tag in bold or roman.
      add_names(line[0] == '.' ? line.substr(std::min(line.find(' '), line.size())) : line, names);
    }
  }
  return names;
}

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const WindowKey& key : window_keys())
    for (WindowInput input : key.inputs) names.insert(input_name(input));
  return names;
}

TEST(WindowKeys, TheReadmeAndTheManualPageNameEveryInputOfTheTable) {
  const std::set<std::string> table = table_names();
  ASSERT_GE(table.size(), 28u);
  EXPECT_EQ(readme_names(source_file("README.md")), table) << "README.md, the table under \"In the window:\"";
  EXPECT_EQ(manual_names(source_file("docs/man/scenevu.1")), table) << "docs/man/scenevu.1, WINDOW KEYS";
}

// scenevu --help ends in a paragraph on the window's keys: it names every
// input of the table too (its lines break where a terminal reads them best).
TEST(WindowKeys, TheUsageTextNamesEveryInputOfTheTable) {
  std::string usage = usage_text();
  usage = usage.substr(usage.find("Window keys:"));
  for (char& c : usage)
    if (c == '\n') c = ' ';
  // "right or middle drag" names two inputs.
  if (const std::size_t at = usage.find("right or middle drag"); at != std::string::npos)
    usage.replace(at, 20, "right drag or middle drag");
  for (const std::string& name : table_names()) {
    SCOPED_TRACE(name);
    EXPECT_NE(usage.find(name), std::string::npos);
  }
}

TEST(WindowKeys, AnInputFindsItsEntry) {
  using Kind = WindowInput::Kind;
  struct Case {
    WindowInput input;
    bool found;
    WindowAction action;
  };
  const Case cases[] = {
      // A capital acts as its letter, unless it has an entry of its own;
      // other characters do nothing.
      {{Kind::kChar, 'q'}, true, WindowAction::kQuit},
      {{Kind::kChar, 'Q'}, true, WindowAction::kQuit},
      {{Kind::kChar, 's'}, true, WindowAction::kSave},
      {{Kind::kChar, 'S'}, true, WindowAction::kSaveLarge},
      {{Kind::kChar, 'X'}, true, WindowAction::kAxisView},
      {{Kind::kChar, '?'}, true, WindowAction::kHelp},
      {{Kind::kChar, '-'}, true, WindowAction::kZoomStep},
      {{Kind::kChar, 'k'}, false, {}},
      {{Kind::kChar, 'K'}, false, {}},
      // A code point beyond ASCII is not the letter its low byte would be.
      {{Kind::kChar, 0x100 + 'q'}, false, {}},
      {{Kind::kEscape}, true, WindowAction::kQuit},
      // Shift makes the left drag pan.
      {{Kind::kLeftDrag}, true, WindowAction::kOrbit},
      {{Kind::kShiftLeftDrag}, true, WindowAction::kPan},
      {{Kind::kMiddleDrag}, true, WindowAction::kPan},
      {{Kind::kWheel}, true, WindowAction::kZoom},
      {{Kind::kSideWheel}, true, WindowAction::kPanStep},
      {{Kind::kUpArrow}, true, WindowAction::kTurn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(input_name(c.input));
    const WindowKey* key = window_key_for(c.input);
    EXPECT_EQ(key != nullptr, c.found);
    if (key && c.found) {
      EXPECT_EQ(key->action, c.action);
    }
  }
}

// The help panel and the list on the terminal, word for word and space for
// space: the panel's columns are its picture.
TEST(WindowKeys, TheHelpIsMadeFromTheTable) {
  const std::vector<std::string> panel = {
      "scenevu keys and mouse",
      "",
      "left drag           orbit",
      "arrow keys          turn by 5 degrees",
      "wheel               zoom",
      "+ or -              zoom in or out",
      "right/middle drag   pan (also shift + left drag)",
      "horizontal scroll   pan sideways",
      "r                   back to the start view",
      "x, y or z           look along an axis (again: from behind)",
      "f                   full screen or back",
      "s                   save a PNG beside the scene",
      "S                   save it at 2 x the pixels",
      "v                   print the view (--view, --size)",
      "l                   load the file again",
      "n or p              next or previous file given",
      "t                   show or hide the frame time",
      "h or ?              show or hide this help",
      "q or Esc            quit",
  };
  EXPECT_EQ(window_help_lines(), panel);
  EXPECT_EQ(window_keys_listing(),
            "scenevu keys: left drag orbits, the arrow keys turn, wheel zooms, + and - zoom,\n"
            "  right or middle drag or shift + left drag pans, horizontal scroll pans, r resets the view,\n"
            "  x, y or z looks along an axis, f toggles full screen, s saves a PNG beside the scene,\n"
            "  S saves one at 2 x the pixels, v prints the view, l loads the file again,\n"
            "  n and p show the next and previous file, t shows the frame time, h or ? shows the keys,\n"
            "  q or Esc quits\n");
}

}  // namespace
}  // namespace scenevu
