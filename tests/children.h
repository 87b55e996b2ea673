// Waiting for every process a test started, the ones started in the
// background by a run included. A viewer that a run starts with "cmd &" is
// an orphan once its shell has ended: it holds none of the run's pipes, so
// nothing else tells the test when it is done.
#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

namespace surfgram::testing {

// Makes this process the parent of every orphan among its descendants
// (Linux), so that wait_for_all_children() waits for them too. It is a
// setting of the whole process, left on: a test process has no other use
// for orphans. Call it before starting the run.
inline void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Returns once every child of this process, adopted ones included, has ended.
inline void wait_for_all_children() {
  while (::waitpid(-1, nullptr, 0) >= 0 || errno == EINTR) {
  }
}

}  // namespace surfgram::testing
