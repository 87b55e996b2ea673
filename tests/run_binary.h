// Runs a built program as a child process in a folder of its own, with a
// clean environment, and collects what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace surfgram::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  std::string cwd;               // folder to run in
  std::vector<std::string> env;  // NAME=VALUE; PATH is added when absent
  long file_size_limit = -1;     // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
  std::string stdin_text;        // fed to standard input
  std::string stdout_path;       // when set, standard output goes to this file (out stays empty)
};

RunResult run_binary(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options);

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::string& bytes);
// Names of the regular files directly inside a folder, sorted.
std::vector<std::string> list_files(const std::string& dir);

// Where two texts first differ: the line number and both lines, for a
// readable failure.
std::string first_difference(const std::string& want, const std::string& got);

// Paths of the built programs and of the source tree.
std::string surfgram_exe();
std::string source_dir();

}  // namespace surfgram::testing
