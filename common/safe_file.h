// A file that appears under its name only once it is complete: written to a
// temporary beside the final name and renamed onto it only when every write
// and the close succeeded, so an existing file of that name is never damaged
// and a failed write leaves nothing behind. A signal that ends the process
// while the temporary is open removes it first (see signal_cleanup.h).
#pragma once

#include <cstddef>
#include <string>

namespace surfgram {

class SafeFile {
 public:
  SafeFile() = default;
  ~SafeFile();  // removes an uncommitted temporary
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Creates the temporary for final_name, with the mode a plain create would
  // give. False when it cannot be made.
  bool open(const std::string& final_name);
  bool is_open() const { return fd_ >= 0; }
  // The temporary's descriptor, for the writes.
  int fd() const { return fd_; }

  // Closes the temporary and, when writes_ok and the close succeeded, renames
  // it onto the final name. False on any failure, in which case the temporary
  // is removed and the final name left untouched.
  bool commit(bool writes_ok);
  // Closes and removes the temporary; the final name is left untouched.
  void discard();

 private:
  // Called once the temporary was renamed or removed.
  void forget_name();

  int fd_ = -1;
  std::string final_name_;
  std::string temp_name_;
  int cleanup_slot_ = -1;  // its record for the signal handlers
};

// Writes all of [data, data + n) to fd, retrying short and interrupted
// writes. False on an error.
bool write_all(int fd, const char* data, std::size_t n);

}  // namespace surfgram
