// The table of open temporaries that the signal handlers remove.
//
// This is the programs' one piece of process-wide state, and it cannot be
// avoided: a signal handler gets no argument but the signal, so the names it
// is to remove must be where it can find them. It is kept as small as the
// job allows: a fixed table of preallocated names, each with an atomic state,
// so that the handler needs no allocation and no lock and calls nothing but
// unlink, sigaction and raise, which are async-signal-safe.

#include "common/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace surfgram {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// A record's life: free -> creating (its mkstemp runs) -> armed (the file
// exists under name) -> free again once renamed or removed; or, when a
// signal comes, armed -> removing -> removed, never to be used again.
enum State : int { kFree, kCreating, kArmed, kRemoving, kRemoved };
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only use lock-free atomics");

struct Record {
  std::atomic<int> state{kFree};
  char name[PATH_MAX];
};

// The programs have one or two temporaries open at a time; the rest is room.
constexpr int kRecords = 16;
Record g_records[kRecords];
std::once_flag g_handlers_installed;

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

// Removes every armed temporary, then ends the process by sig with its
// default action. A record that another thread is creating, or that the
// handler of another signal on another thread is removing, is waited for,
// so that the process does not end before that file is gone: those threads
// have the signals blocked, so they do not wait for this one.
void remove_temporaries_and_end(int sig) {
  for (Record& r : g_records) {
    for (;;) {
      int state = r.state.load(std::memory_order_acquire);
      if (state == kCreating || state == kRemoving) continue;
      if (state != kArmed) break;
      if (r.state.compare_exchange_strong(state, kRemoving, std::memory_order_acquire)) {
        ::unlink(r.name);
        r.state.store(kRemoved, std::memory_order_release);
        break;
      }
    }
  }
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  // Blocked while the handler runs; delivered, with the default action,
  // as soon as it returns.
  ::raise(sig);
}

// The handler goes only where the signal has its default action: an ignored
// signal stays ignored, and a handler of the program's own is kept.
void install_handlers() {
  struct sigaction action = {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_mask = handled_signals();  // one handler at a time per thread
  action.sa_flags = SA_RESTART;
  for (int sig : kSignals) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

int create_temporary(std::string& tmpl, int& slot) {
  std::call_once(g_handlers_installed, install_handlers);
  // The signals wait while a record is taken and its name made, so that no
  // handler runs on this thread while the record is neither free nor armed.
  const sigset_t block = handled_signals();
  sigset_t old_mask;
  ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  slot = -1;
  for (int i = 0; i < kRecords && slot < 0 && tmpl.size() < PATH_MAX; ++i) {
    int expected = kFree;
    if (g_records[i].state.compare_exchange_strong(expected, kCreating, std::memory_order_acquire)) slot = i;
  }
  int fd;
  if (slot < 0) {
    fd = ::mkstemp(tmpl.data());
  } else {
    Record& r = g_records[slot];
    std::memcpy(r.name, tmpl.c_str(), tmpl.size() + 1);
    fd = ::mkstemp(r.name);
    if (fd >= 0) std::memcpy(tmpl.data(), r.name, tmpl.size());
    r.state.store(fd >= 0 ? kArmed : kFree, std::memory_order_release);
    if (fd < 0) slot = -1;
  }
  const int saved_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved_errno;
  return fd;
}

void forget_temporary(int slot) {
  if (slot < 0 || slot >= kRecords) return;
  // Fails only when a handler has taken the record: the process is ending.
  int expected = kArmed;
  g_records[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_release);
}

}  // namespace surfgram
