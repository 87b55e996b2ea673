/*
 * Starts a program as a child process with its standard streams on pipes, feeds its input,
 * collects both outputs until they close, and then waits for its exit status. The other functions
 * serve the tests around such a run, with a temporary folder, whole-file access, folder listings
 * and a text comparison. Failed pipes or a failed fork throw, while a failed open, chdir or execve
 * in the child shows up as status 126 or 127.
 */
#include "tests/run_binary.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace surfgram::testing {

RunResult run_binary(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }

  std::vector<std::string> env = options.env;
  if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("PATH=", 0) == 0; })) {
    env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  }
  // Built before the fork, so the child need not allocate memory. The pointers stay valid because
  // exe, args and env are not changed before execve.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    if (options.stdout_path.empty()) {
      dup2(out_pipe[1], 1);
    } else {
      // Without O_CREAT the file must exist already. A relative path counts from the parent's
      // folder, as chdir comes later.
      const int fd = open(options.stdout_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    }
    dup2(err_pipe[1], 2);
    // A child that kept in_pipe[1] open would never see the end of its own input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      // An ignored signal stays ignored across execve, so a write past the limit fails with EFBIG
      // and does not kill the program.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // If the parent kept the write ends, the outputs would never reach their end and the poll loop
  // would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  // Feed standard input, then read both outputs until they close.
  {
    const char* p = options.stdin_text.data();
    std::size_t left = options.stdin_text.size();
    // When the child exits without reading its input, write now fails and ends the loop, where
    // SIGPIPE would kill the test process.
    signal(SIGPIPE, SIG_IGN);
    while (left > 0) {
      ssize_t w = write(in_pipe[1], p, left);
      if (w <= 0) break;
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    close(in_pipe[1]);
  }
  RunResult result;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // poll passes over negative descriptors, so a finished stream stays out. A hang-up without
      // data counts as an event too, and read then returns 0.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t r = read(fds[k].fd, buf, sizeof buf);
      if (r > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(r));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/surfgram-test-XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real name only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Passing ec keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> list_files(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first line where two texts differ, for a readable failure.
std::string first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool ha = static_cast<bool>(std::getline(a, la));
    bool hb = static_cast<bool>(std::getline(b, lb));
    // getline drops the line ends, so a missing last one shows up as no differing line.
    if (!ha && !hb) return "texts differ only in their final line end";
    if (!ha || !hb || la != lb) {
      return "line " + std::to_string(line) + ":\n  expected: " + (ha ? la : "<end>") +
             "\n  actual:   " + (hb ? lb : "<end>");
    }
  }
}

std::string surfgram_exe() { return SURFGRAM_EXE; }
std::string source_dir() { return SURFGRAM_SOURCE_DIR; }

}  // namespace surfgram::testing
