// Preloaded (LD_PRELOAD) into a program under test: stops the whole process
// with SIGSTOP right after its first write into a temporary (a file whose
// name holds ".tmp-"), so that a test can send it a signal in the middle of
// a write without depending on how fast the machine is. The programs write
// all their files with write() or, at given offsets, pwrite(), which this
// library takes over.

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

// Stops the process after the first write that put bytes into a temporary.
void stop_after(int fd, ssize_t written) {
  static std::atomic<bool> stopped{false};
  if (written > 0 && fd > 2 && !stopped.load() && is_temporary(fd) && !stopped.exchange(true))
    ::kill(::getpid(), SIGSTOP);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write next_write = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  const ssize_t written = next_write(fd, data, n);
  stop_after(fd, written);
  return written;
}

// pwrite and pwrite64 are one function on 64-bit systems; a program may
// call it by either name.
extern "C" ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset) {
  using Write = ssize_t (*)(int, const void*, size_t, off_t);
  static const Write next_write = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "pwrite64"));
  const ssize_t written = next_write(fd, data, n, offset);
  stop_after(fd, written);
  return written;
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t n, off_t offset) {
  return pwrite64(fd, data, n, offset);
}
