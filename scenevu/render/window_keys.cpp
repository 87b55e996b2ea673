// The window's keys and mouse actions, and the help made from them.

#include "scenevu/render/window_keys.h"

#include <algorithm>

namespace scenevu {

namespace {

using Kind = WindowInput::Kind;

constexpr WindowInput typed(char c) { return {Kind::kChar, static_cast<unsigned char>(c)}; }

// The help panel's right column starts here.
constexpr std::size_t kHelpColumn = 20;
// The list on the terminal is wrapped into lines of at most this many columns.
constexpr std::size_t kListingWidth = 100;

}  // namespace

const std::vector<WindowKey>& window_keys() {
  // Built once and never changed: the table is constant data.
  static const std::vector<WindowKey> keys = {
      {{{Kind::kLeftDrag}}, "left drag", "orbit", "left drag orbits", WindowAction::kOrbit, false},
      {{{Kind::kWheel}}, "wheel", "zoom", "wheel zooms", WindowAction::kZoom, false},
      {{{Kind::kRightDrag}, {Kind::kMiddleDrag}, {Kind::kShiftLeftDrag}},
       "right/middle drag",
       "pan (also shift + left drag)",
       "right or middle drag or shift + left drag pans",
       WindowAction::kPan,
       false},
      {{typed('r')}, "r", "back to the start view", "r resets the view", WindowAction::kReset, false},
      {{typed('s')},
       "s",
       "save a PNG beside the scene",
       "s saves a PNG beside the scene",
       WindowAction::kSave,
       false},
      {{typed('v')}, "v", "print the view as --view AZ,EL", "v prints the view", WindowAction::kPrintView, false},
      {{typed('h'), typed('?')},
       "h or ?",
       "show or hide this help",
       "h or ? shows the keys",
       WindowAction::kHelp,
       true},
      {{typed('q'), {Kind::kEscape}}, "q or Esc", "quit", "q or Esc quits", WindowAction::kQuit, true},
  };
  return keys;
}

const WindowKey* window_key_for(WindowInput input) {
  if (input.kind == Kind::kChar && input.code >= 'A' && input.code <= 'Z') input.code += 'a' - 'A';
  for (const WindowKey& key : window_keys())
    for (const WindowInput& in : key.inputs)
      if (in.kind == input.kind && (in.kind != Kind::kChar || in.code == input.code)) return &key;
  return nullptr;
}

std::string input_name(WindowInput input) {
  switch (input.kind) {
    case Kind::kChar:
      return std::string(1, static_cast<char>(input.code));
    case Kind::kEscape:
      return "Esc";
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
  }
  return "";
}

std::vector<std::string> window_help_lines() {
  std::vector<std::string> lines = {"scenevu keys and mouse", ""};
  for (const WindowKey& key : window_keys()) {
    std::string line(key.keys);
    line.append(std::max<std::size_t>(1, kHelpColumn - std::min(kHelpColumn, line.size())), ' ');
    line += key.help;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string window_keys_listing() {
  std::string text = "scenevu keys:";
  std::size_t column = text.size();
  const std::vector<WindowKey>& keys = window_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string piece(keys[i].listed);
    if (i + 1 < keys.size()) piece += ',';
    // A line that cannot take the piece ends; the next is indented by two.
    if (column + 1 + piece.size() > kListingWidth) {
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
