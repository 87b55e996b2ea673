#include "cli/viewer_launch.h"

#include <cstdlib>

namespace surfgram {

std::string shell_quote(const std::string& name) {
  std::string q = "'";
  for (char c : name) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  q += '\'';
  return q;
}

namespace {

// A variable counts as set only when it exists and is not empty.
bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::optional<std::string> viewer_command(const char* scenevu_cmd, const char* kestrel_root,
                                          const char* kestrel_mtype, const std::string& scene_name,
                                          std::string* message) {
  std::string command;
  if (is_set(scenevu_cmd)) {
    // Inserted unchanged: it may carry options of its own.
    command = scenevu_cmd;
  } else if (is_set(kestrel_root) && is_set(kestrel_mtype)) {
    // One word for the shell, whatever the two values hold: a blank or a
    // semicolon in them is part of the path, not shell syntax.
    command = shell_quote(std::string(kestrel_root) + "/tools/" + kestrel_mtype + "/scenevu.exe");
  } else {
    // Both texts name SCENEVU_CMD; they differ only in their blanks.
    *message = is_set(kestrel_root)
                   ? " SCENEVU_CMD environment variable not set.  Cannot invoke SCENEVU automatically. \n"
                   : "  SCENEVU_CMD environment variable not set.  Cannot invoke SCENEVU automatically.\n";
    return std::nullopt;
  }
  command += " -aspect_ratio 0.8  ";
  // A relative name that begins with a hyphen would read as an option of the
  // viewer; "./" keeps it a file name.
  command += shell_quote(scene_name.starts_with('-') ? "./" + scene_name : scene_name);
  // The shell starts the viewer in the background; the tool does not wait.
  command += " &";
  return command;
}

void launch_viewer(const std::string& scene_name, std::FILE* console) {
  std::string message;
  const std::optional<std::string> command = viewer_command(std::getenv("SCENEVU_CMD"),
                                                            std::getenv("KESTREL_ROOT"),
                                                            std::getenv("KESTREL_MTYPE"), scene_name, &message);
  if (!command) {
    std::fputs(message.c_str(), console);
    return;
  }
  std::fprintf(console, "Invoking:  %s\n", command->c_str());
  // The viewer shares the terminal: everything printed so far goes first.
  std::fflush(console);
  // The viewer's success is not examined.
  const int status = std::system(command->c_str());
  (void)status;
}

}  // namespace surfgram
