// Preloaded (LD_PRELOAD) into a program under test: stops the whole process
// with SIGSTOP right after its first write into a temporary (a file whose
// name holds ".tmp-"), so that a test can send it a signal in the middle of
// a write without depending on how fast the machine is. The programs write
// all their files with write(), which this library takes over.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

bool is_temporary(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* base = std::strrchr(target, '/');
  return std::strstr(base ? base + 1 : target, ".tmp-") != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write next_write = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  static std::atomic<bool> stopped{false};
  const ssize_t written = next_write(fd, data, n);
  if (written > 0 && fd > 2 && !stopped.load() && is_temporary(fd) && !stopped.exchange(true))
    ::kill(::getpid(), SIGSTOP);
  return written;
}
