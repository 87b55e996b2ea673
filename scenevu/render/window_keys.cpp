// The window's keys and mouse actions, and the help made from them.

#include "scenevu/render/window_keys.h"

#include <algorithm>

namespace scenevu {

namespace {

using Kind = WindowInput::Kind;

// The cast through unsigned char keeps the code within 0 to 255 even where plain char is signed,
// so it can be compared with a code point.
constexpr WindowInput typed(char c) { return {Kind::kChar, static_cast<unsigned char>(c)}; }

// The help panel's right column starts here.
constexpr std::size_t kHelpColumn = 20;
// The list on the terminal is wrapped into lines of at most this many columns.
constexpr std::size_t kListingWidth = 100;

}  // namespace

const std::vector<WindowKey>& window_keys() {
  // Built once and never changed: the table is constant data.
  using A = WindowAction;
  // The order here is the order of the help and of the search: exact_key returns the first entry
  // that matches, so an input listed twice would reach only the earlier one. The string views
  // point at literals, which outlive the table.
  static const std::vector<WindowKey> keys = {
      {{{Kind::kLeftDrag}}, "left drag", "orbit", "left drag orbits", A::kOrbit, false},
      {{{Kind::kLeftArrow}, {Kind::kRightArrow}, {Kind::kUpArrow}, {Kind::kDownArrow}},
       "arrow keys",
       "turn by 5 degrees",
       "the arrow keys turn",
       A::kTurn,
       false},
      {{{Kind::kWheel}}, "wheel", "zoom", "wheel zooms", A::kZoom, false},
      {{typed('+'), typed('-')}, "+ or -", "zoom in or out", "+ and - zoom", A::kZoomStep, false},
      {{{Kind::kRightDrag}, {Kind::kMiddleDrag}, {Kind::kShiftLeftDrag}},
       "right/middle drag",
       "pan (also shift + left drag)",
       "right or middle drag or shift + left drag pans",
       A::kPan,
       false},
      {{{Kind::kSideWheel}}, "horizontal scroll", "pan sideways", "horizontal scroll pans", A::kPanStep, false},
      {{typed('r')}, "r", "back to the start view", "r resets the view", A::kReset, false},
      {{typed('x'), typed('y'), typed('z')},
       "x, y or z",
       "look along an axis (again: from behind)",
       "x, y or z looks along an axis",
       A::kAxisView,
       false},
      {{typed('f')}, "f", "full screen or back", "f toggles full screen", A::kFullScreen, true},
      {{typed('s')}, "s", "save a PNG beside the scene", "s saves a PNG beside the scene", A::kSave, false},
      {{typed('S')}, "S", "save it at 2 x the pixels", "S saves one at 2 x the pixels", A::kSaveLarge, false},
      {{typed('v')}, "v", "print the view (--view, --size)", "v prints the view", A::kPrintView, false},
      {{typed('l')}, "l", "load the file again", "l loads the file again", A::kReload, false},
      {{typed('n'), typed('p')},
       "n or p",
       "next or previous file given",
       "n and p show the next and previous file",
       A::kOtherFile,
       false},
      {{typed('t')}, "t", "show or hide the frame time", "t shows the frame time", A::kFrameTime, false},
      {{typed('h'), typed('?')}, "h or ?", "show or hide this help", "h or ? shows the keys", A::kHelp, true},
      {{typed('q'), {Kind::kEscape}}, "q or Esc", "quit", "q or Esc quits", A::kQuit, true},
  };
  return keys;
}

namespace {

// Looks for the input as it stands, without folding case. The code counts only for kChar; for the
// other kinds the kind alone decides. The pointer returned stays valid because the table is static
// and const.
const WindowKey* exact_key(WindowInput input) {
  for (const WindowKey& key : window_keys())
    for (const WindowInput& in : key.inputs)
      if (in.kind == input.kind && (in.kind != Kind::kChar || in.code == input.code)) return &key;
  return nullptr;
}

}  // namespace

const WindowKey* window_key_for(WindowInput input) {
  // The exact match has to come first: 'S' has its own entry and would otherwise be folded to 's'
  // and save at the ordinary size.
  if (const WindowKey* key = exact_key(input)) return key;
  // Only ASCII capitals are folded, and only once the exact search has failed. 'R' is 82, becomes
  // 82 + 32 = 114, which is 'r', and so resets the view. The input was passed by value, so the
  // caller's copy keeps its capital.
  if (input.kind == Kind::kChar && input.code >= 'A' && input.code <= 'Z') {
    input.code += 'a' - 'A';
    return exact_key(input);
  }
  return nullptr;
}

std::string input_name(WindowInput input) {
  switch (input.kind) {
    case Kind::kChar:
      // One byte is enough for the characters in the table, which are all ASCII.
      return std::string(1, static_cast<char>(input.code));
    case Kind::kEscape:
      return "Esc";
    case Kind::kLeftArrow:
      return "left arrow";
    case Kind::kRightArrow:
      return "right arrow";
    case Kind::kUpArrow:
      return "up arrow";
    case Kind::kDownArrow:
      return "down arrow";
    case Kind::kLeftDrag:
      return "left drag";
    case Kind::kShiftLeftDrag:
      return "shift + left drag";
    case Kind::kRightDrag:
      return "right drag";
    case Kind::kMiddleDrag:
      return "middle drag";
    case Kind::kWheel:
      return "wheel";
    case Kind::kSideWheel:
      return "horizontal scroll";
  }
  // Reached only by a kind outside the enumerators. With no default in the switch, a compiler can
  // warn when a new kind has no name.
  return "";
}

std::vector<std::string> window_help_lines() {
  std::vector<std::string> lines = {"scenevu keys and mouse", ""};
  for (const WindowKey& key : window_keys()) {
    std::string line(key.keys);
    // Pads the left column to kHelpColumn: "h or ?" has 6 characters and gets 14 spaces. The inner
    // min keeps the unsigned subtraction from wrapping when a label is longer than the column, and
    // the outer max still leaves one space before the help.
    line.append(std::max<std::size_t>(1, kHelpColumn - std::min(kHelpColumn, line.size())), ' ');
    line += key.help;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string window_keys_listing() {
  std::string text = "scenevu keys:";
  // Tracks the width of the current line, starting from the 13 characters of the heading. The
  // first piece, "left drag orbits,", adds a space and 17 characters, which makes 31.
  std::size_t column = text.size();
  const std::vector<WindowKey>& keys = window_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string piece(keys[i].listed);
    // The comma belongs to the piece before the width is tested, so it can't run past the limit or
    // start a line. The last entry gets none.
    if (i + 1 < keys.size()) piece += ',';
    // A line that cannot take the piece ends; the next is indented by two.
    if (column + 1 + piece.size() > kListingWidth) {
      // Only one space of the indent is written here, hence column 1; the second is the separator
      // that goes before every piece.
      text += "\n ";
      column = 1;
    }
    text += ' ';
    text += piece;
    column += 1 + piece.size();
  }
  return text + "\n";
}

}  // namespace scenevu
