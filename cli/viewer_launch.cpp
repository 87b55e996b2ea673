#include "cli/viewer_launch.h"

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

std::optional<std::string> viewer_command(const char* scenevu_cmd, const char* kestrel_root,
                                          const char* kestrel_mtype, const std::string& scene_name,
                                          std::string* message) {
  (void)scenevu_cmd, (void)kestrel_root, (void)kestrel_mtype, (void)scene_name, (void)message;
  return std::nullopt;  // TODO
}

void launch_viewer(const std::string& scene_name, std::FILE* console) {
  (void)scene_name, (void)console;  // TODO
}

}  // namespace surfgram
