#include "common/safe_file.h"

#include "common/signal_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace surfgram {

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

SafeFile::~SafeFile() { discard(); }

bool SafeFile::open(const std::string& final_name) {
  discard();
  final_name_ = final_name;
  // mkstemp needs a writable template ending in XXXXXX; the temporary sits
  // beside the final name so that the rename stays on one file system. Its
  // name is the final name's with a suffix, the final name's last part cut
  // where the two would not fit in a file name (a final name that is too
  // long itself cannot be created). The name ends in the suffix, so it is
  // never taken for a scene or a picture, and mkstemp never reuses one that
  // exists, so a temporary left by a killed run is not touched by later ones.
  constexpr std::string_view kSuffix = ".tmp-XXXXXX";
  const std::size_t slash = final_name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t base_length = final_name.size() - base;
  if (base_length > NAME_MAX) return false;
  std::string tmpl = final_name.substr(0, base + std::min(base_length, NAME_MAX - kSuffix.size()));
  tmpl += kSuffix;
  // Made through the signal cleanup, so that a signal removes it too.
  fd_ = create_temporary(tmpl, cleanup_slot_);
  if (fd_ < 0) return false;
  temp_name_ = tmpl;
  // mkstemp creates the file with mode 0600; give it the mode a plain
  // create would, so the file is as readable as any other output.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  return true;
}

bool SafeFile::commit(bool writes_ok) {
  if (fd_ < 0) return false;
  bool ok = writes_ok;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (ok && std::rename(temp_name_.c_str(), final_name_.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp_name_.c_str());
  forget_name();
  return ok;
}

void SafeFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_name_.empty()) {
    ::unlink(temp_name_.c_str());
    forget_name();
  }
}

void SafeFile::forget_name() {
  forget_temporary(cleanup_slot_);
  cleanup_slot_ = -1;
  temp_name_.clear();
}

}  // namespace surfgram
