// Temporaries that a signal must not leave behind. A SafeFile creates its
// temporary here; until it is renamed or removed, SIGINT, SIGTERM, SIGHUP,
// SIGPIPE and SIGXFSZ remove it first and then end the process by the same
// signal with its default action, so the exit status still tells the shell
// what happened. A signal that was ignored when the first temporary was made
// (nohup, a background job) stays ignored, and one with a handler of its own
// keeps it.
#pragma once

#include <string>

namespace surfgram {

// mkstemp on tmpl (a template ending in XXXXXX), the created name recorded
// for the signal handlers before any of them can run. Returns the descriptor
// (tmpl then holds the name), or -1 with errno set; slot gets the record to
// pass to forget_temporary, or -1 when every record is in use (the file is
// then made all the same, without the removal on a signal).
int create_temporary(std::string& tmpl, int& slot);

// Drops the record once its temporary was renamed onto its final name or
// removed. Does nothing for -1.
void forget_temporary(int slot);

}  // namespace surfgram
