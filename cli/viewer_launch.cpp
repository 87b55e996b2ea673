#include "cli/viewer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// The process's environment, handed on to the shell unchanged.
extern char** environ;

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

// Where the viewer's output goes when the tool's own stream is not a
// terminal: the controlling terminal when there is one, else nowhere.
const char* output_sink() {
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return "/dev/null";
  ::close(tty);
  return "/dev/tty";
}

// Runs command through sh -c and waits for that shell, which returns at once
// as the command ends in '&'. A standard stream of the tool's that is not a
// terminal (a pipe, a file) is not handed on: the viewer would hold it open
// for as long as its window is open, and a pipeline or a command
// substitution around the tool would wait for the window. Such a stream
// becomes /dev/null for input and the terminal, if any, for output, so that
// the viewer's messages are still seen. A shell that cannot be started is not
// reported, as a viewer that fails is not.
void run_in_background(std::string command) {
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return;
  const auto reopen = [&actions](int fd, const char* path, int flags) {
    return ::posix_spawn_file_actions_addopen(&actions, fd, path, flags | O_NOCTTY, 0) == 0;
  };
  bool ready = ::isatty(STDIN_FILENO) || reopen(STDIN_FILENO, "/dev/null", O_RDONLY);
  const bool out_tty = ::isatty(STDOUT_FILENO);
  const bool err_tty = ::isatty(STDERR_FILENO);
  if (!out_tty || !err_tty) {
    const char* sink = output_sink();
    ready = ready && (out_tty || reopen(STDOUT_FILENO, sink, O_WRONLY));
    ready = ready && (err_tty || reopen(STDERR_FILENO, sink, O_WRONLY));
  }
  char sh[] = "sh";
  char dash_c[] = "-c";
  char* const argv[] = {sh, dash_c, command.data(), nullptr};
  pid_t pid = 0;
  if (ready && ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::posix_spawn_file_actions_destroy(&actions);
}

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
  run_in_background(*command);
}

}  // namespace surfgram
