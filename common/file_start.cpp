/*
 * Fills a preallocated buffer through POSIX reads, then trims it.
 */
#include "common/file_start.h"

#include <fcntl.h>
#include <unistd.h>

namespace surfgram {

std::string read_file_start(const std::string& path) {
  std::string text(std::size_t{64} << 10, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t have = 0;
  // One read may return fewer bytes than asked, so repeat until full.
  while (have < text.size()) {
    const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Drops the NUL filler after a short file.
  text.resize(have);
  return text;
}

}  // namespace surfgram
