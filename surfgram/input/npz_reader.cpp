/*
 * Picks one .npy array out of a zip archive and hands its bytes to the .npy reader. Archive first
 * finds the table of contents from the file's end and keeps one Member per entry; the header of
 * each .npy member is then peeked at to learn its shape, or why it has none. The array is the one
 * the options name, or else the single plottable one, and it is opened afresh for the real read.
 * Archive's methods report failure through error(), and read_directory() must have succeeded
 * before open() is called. The file and memory entry points only build a source and pass it on.
 */
#include "surfgram/input/npz_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "surfgram/input/npy_reader.h"

namespace surfgram {

namespace {

// Each signature is turned into a string_view by its length up to the first zero byte; none holds
// a zero, so all four bytes are compared.
constexpr std::string_view kEndMagic = "PK\x05\x06";
constexpr std::string_view kEnd64Magic = "PK\x06\x06";
constexpr std::string_view kLocator64Magic = "PK\x06\x07";
constexpr std::string_view kEntryMagic = "PK\x01\x02";
// Sizes of the records' fixed parts, signature included. Names, extra fields and comments follow
// them and are added where a record is walked.
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kLocator64Bytes = 20;
constexpr std::size_t kEnd64Bytes = 56;
constexpr std::size_t kEntryBytes = 46;
constexpr std::size_t kLocalBytes = 30;
// Tables of contents beyond this are no archive of arrays.
constexpr std::uint64_t kMaxDirectory = 16u << 20;
// A 32-bit field with this value says that the real number stands in a zip64 record.
constexpr std::uint32_t kUnknown32 = 0xffffffffu;
constexpr std::size_t kMaxListed = 12;

// Reads n bytes, at most 8, as a little-endian number, last byte first: 34 12 (hex) gives 0x12,
// then 0x1234. Nothing is checked here, so callers make sure that at + n lies inside bytes.
std::uint64_t little(std::string_view bytes, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int k = n - 1; k >= 0; --k)
    v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

// A name as a message shows it: control bytes as '?', at most 60 bytes.
std::string printable(std::string_view s) {
  std::string out(s.substr(0, 60));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (s.size() > 60) out += "...";
  return out;
}

struct Member {
  std::string name;  // as the archive holds it
  int flags = 0;
  int method = 0;
  std::uint64_t packed = 0;  // bytes in the archive
  std::uint64_t local = 0;   // where its local header begins
};

// One .npy member: its array's name and what its header says.
struct Array {
  // Points into the Archive's member vector, which grows only in read_directory(); the Archive
  // must outlive the Array.
  const Member* member;
  std::string name;  // without .npy
  bool plottable = false;
  std::string what;  // "3 x 4", or what it is when not 2-D
};

// Bounds checks in open() compare with size_, which is -1 until read_directory() sets it and would
// then cast to a huge limit. Source and name are held by reference and must outlive the object.
class Archive {
 public:
  Archive(ByteSource& source, const std::string& name) : source_(source), name_(name) {}

  // Reads the table of contents; false with error() set.
  bool read_directory() {
    size_ = source_.size();
    if (size_ < 0 && !measure()) return false;
    if (size_ < static_cast<long long>(kEndBytes)) return fail("not a zip archive, as a .npz file is");
    // The end record is 22 bytes plus a comment of up to 65535, so it begins within the last 65557
    // bytes. For a file of 1,000,000 bytes the search starts at offset 934,443.
    const std::size_t tail = static_cast<std::size_t>(std::min<long long>(size_, kEndBytes + 0xffff));
    std::string end;
    if (!read_at(size_ - static_cast<long long>(tail), tail, end)) return false;
    std::size_t at = end.rfind(kEndMagic);
    // A signature too near the end to have 22 bytes after its start cannot be the record, so the
    // search steps back to the one before. At 0 it must stop: at - 1 would wrap around and rfind
    // would start again from the end.
    while (at != std::string::npos && at + kEndBytes > end.size())
      at = at == 0 ? std::string::npos : end.rfind(kEndMagic, at - 1);
    if (at == std::string::npos) {
      return fail(source_.seek(0) && source_.peek(4) == kZipMagic
                      ? "the zip archive is cut short (its table of contents is missing)"
                      : "not a zip archive, as a .npz file is");
    }
    std::uint64_t entries = little(end, at + 10, 2);
    std::uint64_t dir_size = little(end, at + 12, 4);
    std::uint64_t dir_offset = little(end, at + 16, 4);
    // One field at its maximum is enough to send all three to the zip64 record, whose 64-bit
    // values replace them.
    if (entries == 0xffff || dir_size == kUnknown32 || dir_offset == kUnknown32) {
      // The distance from the record to the file's end is tail - at, which gives its place in the
      // file. In a 1000-byte file with no comment the record is at 978, and the locator is read
      // from the 20 bytes before it, at 958.
      const long long end_at = size_ - static_cast<long long>(tail - at);
      std::string locator, end64;
      if (end_at < static_cast<long long>(kLocator64Bytes) ||
          !read_at(end_at - static_cast<long long>(kLocator64Bytes), kLocator64Bytes, locator) ||
          !locator.starts_with(kLocator64Magic))
        return fail(kDamaged);
      const std::uint64_t end64_at = little(locator, 8, 8);
      if (end64_at > static_cast<std::uint64_t>(size_) - kEnd64Bytes ||
          !read_at(static_cast<long long>(end64_at), kEnd64Bytes, end64) || !end64.starts_with(kEnd64Magic))
        return fail(kDamaged);
      entries = little(end64, 32, 8);
      dir_size = little(end64, 40, 8);
      dir_offset = little(end64, 48, 8);
    }
    // Checked before the buffer for the table is allocated, as the size comes from the file.
    if (dir_size > kMaxDirectory) return fail("its table of contents is larger than 16 MiB");
    // The offset is checked first so that the subtraction cannot wrap; adding the two 64-bit
    // values could overflow.
    if (dir_offset > static_cast<std::uint64_t>(size_) ||
        dir_size > static_cast<std::uint64_t>(size_) - dir_offset)
      return fail(kDamaged);
    std::string dir;
    if (!read_at(static_cast<long long>(dir_offset), static_cast<std::size_t>(dir_size), dir)) return false;
    std::size_t p = 0;
    // The entry count is not trusted for an allocation: a count larger than the table holds fails
    // at the first entry that is not there.
    for (std::uint64_t k = 0; k < entries; ++k) {
      if (dir.size() - p < kEntryBytes || dir.compare(p, 4, kEntryMagic) != 0) return fail(kDamaged);
      Member m;
      m.flags = static_cast<int>(little(dir, p + 8, 2));
      m.method = static_cast<int>(little(dir, p + 10, 2));
      m.packed = little(dir, p + 20, 4);
      std::uint64_t unpacked = little(dir, p + 24, 4);
      const std::size_t name_size = little(dir, p + 28, 2), extra_size = little(dir, p + 30, 2),
                        comment_size = little(dir, p + 32, 2);
      m.local = little(dir, p + 42, 4);
      // Keeps p from passing the end of dir, which the unsigned subtraction at the top of the next
      // round relies on.
      if (dir.size() - p - kEntryBytes < name_size + extra_size + comment_size) return fail(kDamaged);
      m.name = dir.substr(p + kEntryBytes, name_size);
      zip64_sizes(std::string_view(dir).substr(p + kEntryBytes + name_size, extra_size), unpacked, m);
      members_.push_back(std::move(m));
      p += kEntryBytes + name_size + extra_size + comment_size;
    }
    return true;
  }

  // The bytes of a member as they are stored: stored or still deflated.
  std::unique_ptr<ByteSource> open(const Member& m) {
    std::string local;
    // Any failure here, a read error included, ends up reported as damage, since fail() overwrites
    // the message read_at() left.
    if (m.local > static_cast<std::uint64_t>(size_) ||
        !read_at(static_cast<long long>(m.local), kLocalBytes, local) || !local.starts_with(kZipMagic)) {
      fail(kDamaged);
      return nullptr;
    }
    // The name and extra lengths come from the local header, because its extra field may differ in
    // length from the one in the table of contents. The packed size is the table's, as a local
    // header may leave it zero.
    const std::uint64_t data = m.local + kLocalBytes + little(local, 26, 2) + little(local, 28, 2);
    if (data > static_cast<std::uint64_t>(size_) || m.packed > static_cast<std::uint64_t>(size_) - data) {
      fail("the zip archive is cut short");
      return nullptr;
    }
    auto stored = window_source(source_, static_cast<long long>(data), static_cast<long long>(m.packed));
    if (m.method == 0) return stored;
    // Whatever is not stored is taken as deflated, so callers rule out other methods, and
    // encrypted members, beforehand.
    return inflated_source(std::move(stored), Compression::kDeflate);
  }

  const std::vector<Member>& members() const { return members_; }
  const std::string& error() const { return error_; }

  // Returns false so that a caller can set the message and give up in one statement.
  bool fail(std::string what) {
    error_ = "Error: Cannot read '" + name_ + "': " + what + ".\n";
    return false;
  }

 private:
  static constexpr char kDamaged[] = "the zip archive is damaged";

  // The size of a source that does not know it: read to its end.
  bool measure() {
    std::vector<char> scratch(1 << 16);
    if (!source_.seek(0)) return read_failed();
    long long n = 0;
    for (long long got; (got = source_.read(scratch.data(), scratch.size())) != 0; n += got)
      if (got < 0) return read_failed();
    size_ = n;
    // The source now stands at its end, so this seek has to go back for real; one that cannot is
    // refused here.
    if (!source_.seek(0)) {
      return fail(
          "a .npz archive is read from a file, not from a pipe (its table of contents is at its end); save it "
          "to a file first");
    }
    return true;
  }

  bool read_at(long long offset, std::size_t n, std::string& out) {
    out.resize(n);
    if (source_.seek(offset) && source_.read_exact(out.data(), n)) return true;
    return read_failed();
  }

  bool read_failed() {
    if (!source_.failure().empty()) return fail(source_.failure());
    error_ = "Error: Cannot read '" + name_ + "'.\n";
    return false;
  }

  // The zip64 extra field holds, in this order, the sizes and the offset
  // that the entry marks as unknown.
  static void zip64_sizes(std::string_view extra, std::uint64_t unpacked, Member& m) {
    // Walks records of a 2-byte id, a 2-byte length and the data, until the zip64 one (id 1). A
    // length running past the field ends the walk and leaves the 32-bit values as they are.
    for (std::size_t p = 0; p + 4 <= extra.size();) {
      const std::uint64_t id = little(extra, p, 2), n = little(extra, p + 2, 2);
      if (n > extra.size() - p - 4) return;
      if (id == 1) {
        std::string_view field = extra.substr(p + 4, n);
        std::size_t at = 0;
        // Takes 8 bytes only for a value marked unknown, since the others are left out of the
        // field. With the unpacked size and the offset unknown but a packed size of 1000, bytes
        // 0-7 are the unpacked size and bytes 8-15 the offset.
        auto take = [&](std::uint64_t& v) {
          if (v != kUnknown32 || at + 8 > field.size()) return;
          v = little(field, at, 8);
          at += 8;
        };
        // The unpacked size is not kept; taking it moves the position past it to the packed size.
        take(unpacked);
        take(m.packed);
        take(m.local);
        return;
      }
      p += 4 + n;
    }
  }

  ByteSource& source_;
  const std::string& name_;
  long long size_ = -1;
  std::vector<Member> members_;
  std::string error_;
};

// Shows at most 12 arrays: 15 of them end in ", and 3 more".
std::string listing(const std::vector<Array>& arrays) {
  std::string out;
  for (std::size_t k = 0; k < arrays.size() && k < kMaxListed; ++k) {
    if (k > 0) out += ", ";
    out += printable(arrays[k].name) + ": " + arrays[k].what;
  }
  if (arrays.size() > kMaxListed) out += ", and " + std::to_string(arrays.size() - kMaxListed) + " more";
  return out;
}

// What a member's header says: its shape, or what it is instead.
void describe(Archive& archive, Array& a) {
  const Member& m = *a.member;
  if (m.flags & 1) {
    a.what = "encrypted";
    return;
  }
  if (m.method != 0 && m.method != 8) {
    a.what = "compressed by zip method " + std::to_string(m.method) + " (stored and deflated are read)";
    return;
  }
  // A member that fails to open does not end the read: it is only marked, and another array can
  // still be chosen.
  const std::unique_ptr<ByteSource> bytes = archive.open(m);
  if (!bytes) {
    a.what = "damaged";
    return;
  }
  NpyHeader h;
  const std::string wrong = parse_npy_header(bytes->peek(std::size_t{64} << 10), h);
  // An empty message from the header parser means a plottable array, shown as "3 x 4"; otherwise
  // the message is kept up to its first " (", as the listing adds punctuation of its own.
  a.plottable = wrong.empty();
  a.what = a.plottable ? std::to_string(h.rows) + " x " + std::to_string(h.cols)
                       : wrong.substr(0, wrong.find(" ("));
}

}  // namespace

ReadResult read_npz_source(ByteSource& source, const std::string& name, const ReadOptions& options, Grid& grid) {
  Archive archive(source, name);
  if (!archive.read_directory()) return {archive.error(), {}, {}};
  std::vector<Array> arrays;
  std::vector<std::string> others;
  for (const Member& m : archive.members()) {
    // A member called just ".npy" would leave an empty array name, so it counts among the other
    // files.
    if (m.name.size() > 4 && m.name.ends_with(".npy")) {
      arrays.push_back({&m, m.name.substr(0, m.name.size() - 4), false, {}});
    } else if (!m.name.ends_with("/")) {
      others.push_back(printable(m.name));
    }
  }
  if (arrays.empty()) {
    std::string held;
    for (std::size_t k = 0; k < others.size() && k < kMaxListed; ++k) held += (k ? ", " : "") + others[k];
    if (others.size() > kMaxListed) held += ", and " + std::to_string(others.size() - kMaxListed) + " more";
    return {"Error: '" + name + "' is a zip archive that holds no .npy array" +
                (held.empty() ? "" : " (it holds " + held + ")") +
                ": unpack the matrix file from it, or save the array with numpy.savez.\n",
            {},
            {}};
  }
  for (Array& a : arrays) describe(archive, a);

  const Array* chosen = nullptr;
  if (options.array) {
    // There is no break, so when several members match, the last in the table of contents wins. An
    // array that cannot be plotted may be chosen too, and its own error is then reported.
    for (const Array& a : arrays)
      if (a.name == *options.array || a.member->name == *options.array) chosen = &a;
    if (!chosen) {
      return {"Error: '" + name + "' holds no array '" + printable(*options.array) + "' (it holds " +
                  listing(arrays) + ").\n",
              {},
              {}};
    }
  } else {
    const auto plottable = std::count_if(arrays.begin(), arrays.end(), [](const Array& a) { return a.plottable; });
    if (plottable != 1) {
      return {"Error: '" + name + "' holds " +
                  (plottable == 0 ? std::string("no 2-D array to plot")
                                  : std::to_string(plottable) + " arrays to plot") +
                  " (" + listing(arrays) + ")" + (plottable == 0 ? "" : ": choose one with -array NAME") + ".\n",
              {},
              {}};
    }
    // The count was exactly 1, so the search finds an element and the dereference is valid.
    chosen = &*std::find_if(arrays.begin(), arrays.end(), [](const Array& a) { return a.plottable; });
  }
  const std::string member_name = name + "/" + printable(chosen->member->name);
  // A named array skips the plottable test, so what open() cannot handle is turned away here with
  // the reason describe() noted.
  if (chosen->member->flags & 1 || (chosen->member->method != 0 && chosen->member->method != 8))
    return {"Error: Cannot read '" + member_name + "': " + chosen->what + ".\n", {}, {}};
  const std::unique_ptr<ByteSource> bytes = archive.open(*chosen->member);
  if (!bytes) return {archive.error(), {}, {}};
  return read_npy_source(*bytes, member_name, grid);
}

ReadResult read_npz_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                          Grid& grid) {
  const std::unique_ptr<ByteSource> source = decompressed_source(memory_source(bytes));
  return read_npz_source(*source, name, options, grid);
}

ReadResult read_npz_file(const std::string& path, const ReadOptions& options, Grid& grid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"Error: Cannot open '" + path + "'.\n", {}, {}};
  ReadResult r;
  {
    // The inner block destroys the source before the descriptor under it is closed, while the
    // result outlives both.
    const std::unique_ptr<ByteSource> source = decompressed_source(fd_source(fd));
    r = read_npz_source(*source, path, options, grid);
  }
  ::close(fd);
  return r;
}

}  // namespace surfgram
