// The cores this process may run on (its CPU affinity), by which the
// parallel passes of both programs choose how many threads to start.
#pragma once

namespace surfgram {

unsigned usable_cores();

}  // namespace surfgram
