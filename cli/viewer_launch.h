// Starting the viewer on the finished scene file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace surfgram {

// The scene file name quoted for a POSIX shell: always single quotes, each
// embedded single quote written as '\''.
std::string shell_quote(const std::string& name);

// The viewer command line for scene_name, from SCENEVU_CMD, or from
// KESTREL_ROOT and KESTREL_MTYPE (values passed in; null or empty counts as
// not set). SCENEVU_CMD is shell text, inserted unchanged; the program path
// of the tool tree is quoted as one word. Empty optional when no viewer is
// configured; then *message holds the line to print, with its line end.
std::optional<std::string> viewer_command(const char* scenevu_cmd, const char* kestrel_root,
                                          const char* kestrel_mtype, const std::string& scene_name,
                                          std::string* message);

// Looks up the environment, prints "Invoking:  ..." and starts the viewer in
// the background through the shell, or prints why it cannot. Returns once the
// shell has started the viewer; the viewer keeps none of the tool's standard
// streams that is not a terminal, so a pipeline around the tool ends with it.
void launch_viewer(const std::string& scene_name, std::FILE* console);

}  // namespace surfgram
