// The window's keys and mouse actions (window_keys.cpp) as one table: the
// inputs that set each off, what the help says of it and the action the
// window's handlers switch on. The help panel and the list printed on the
// terminal are made from the same entries, and the user documents are held
// to them by a test, so that adding a key is one entry here plus its action
// in window.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scenevu {

enum class WindowAction {
  kOrbit,
  kTurn,
  kZoom,
  kZoomStep,
  kPan,
  kPanStep,
  kReset,
  kAxisView,
  kFullScreen,
  kSave,
  kSaveLarge,
  kPrintView,
  kReload,
  kOtherFile,
  kFrameTime,
  kHelp,
  kQuit
};

// One thing the user does to the window: a character typed, Esc or an arrow
// key pressed, a drag begun with a mouse button, or the wheel turned.
struct WindowInput {
  enum class Kind {
    kChar,
    kEscape,
    kLeftArrow,
    kRightArrow,
    kUpArrow,
    kDownArrow,
    kLeftDrag,
    kShiftLeftDrag,
    kRightDrag,
    kMiddleDrag,
    kWheel,
    kSideWheel
  };
  Kind kind = Kind::kChar;
  // kChar: the Unicode code point. A capital letter acts as its lower case
  // letter unless the table has an entry of its own for it.
  unsigned int code = 0;
};

struct WindowKey {
  std::vector<WindowInput> inputs;
  std::string_view keys;    // the help panel's left column: "h or ?"
  std::string_view help;    // its right column: "show or hide this help"
  std::string_view listed;  // in the list on the terminal: "h or ? shows the keys"
  WindowAction action;
  bool while_loading;  // acts while the scene still loads, before it is drawn
};

// Every key and mouse action, in the order the help lists them.
const std::vector<WindowKey>& window_keys();

// The entry that input sets off; nullptr when none does.
const WindowKey* window_key_for(WindowInput input);

// An input as the README and the manual page name it: "r", "Esc",
// "shift + left drag".
std::string input_name(WindowInput input);

// The help panel's lines: a heading, then one line per entry in two columns.
std::vector<std::string> window_help_lines();

// The entries in one sentence, wrapped for a terminal, ending in a newline.
std::string window_keys_listing();

}  // namespace scenevu
