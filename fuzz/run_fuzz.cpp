// Fuzz target: a whole run of the command on arguments plus matrix bytes.
//
// Input layout: NAME \0 ARG \0 ARG ... \0\0 MATRIX. The matrix bytes are
// written to a file called NAME in a private temporary folder, and the run
// gets "-ni", the arguments and NAME. An input without "\0\0" is all matrix,
// in a file called m.txt, so plain matrix files serve as seeds. Every '/' in
// the name and the arguments becomes '_': whatever the arguments say, the run
// can only touch files inside the temporary folder, which is emptied after
// each input. The viewer is never started (-ni).
//
// Besides crashes and undefined behaviour it checks the guarantees of a run:
// the exit status is 0 or 1; the matrix file is never changed; after an error
// the folder holds nothing but the matrix file (no scene file, no
// temporary); after a complete run it holds the matrix file and the scene
// file named after the matrix path (or by -o), and the output ends with the
// report of that file; any output ends with a line end. Standard input ("-")
// is empty.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cli/scene_file_name.h"
#include "fuzz/fuzz_check.h"
#include "surfgram/input_reader.h"

namespace {

// Grids above this many cells are skipped: their scene files run to hundreds
// of megabytes, which would make each input take seconds.
constexpr long kMaxCells = 4096;

std::string g_folder;    // the private temporary folder
int g_folder_fd = -1;    // open on it, to change into it cheaply
int g_previous_fd = -1;  // the working folder to return to

void remove_folder() {
  std::error_code ec;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

void make_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/surfgram-run-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
  g_folder = tmpl;
  g_folder_fd = ::open(g_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_previous_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(g_folder_fd >= 0 && g_previous_fd >= 0);
  // A run on "-" reads standard input: an empty one, never the terminal.
  const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(empty >= 0 && ::dup2(empty, 0) == 0);
  ::close(empty);
  std::atexit(remove_folder);
}

std::string without_slashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '_');
  return s;
}

// Names of the entries of the temporary folder; each must be a regular file.
std::vector<std::string> folder_entries() {
  std::vector<std::string> names;
  DIR* dir = ::fdopendir(::dup(g_folder_fd));
  FUZZ_CHECK(dir != nullptr);
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    FUZZ_CHECK(::fstatat(g_folder_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0);
    FUZZ_CHECK(S_ISREG(st.st_mode));
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_all(const std::string& name) {
  std::string bytes;
  const int fd = ::openat(g_folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

bool write_all(const std::string& name, std::string_view bytes) {
  const int fd = ::openat(g_folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

// The scene file the run would write, from the same arguments the run gets;
// empty when the arguments end before a run.
std::string scene_of(const std::vector<const char*>& argv) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  FUZZ_CHECK(sink != nullptr);
  surfgram::PlotSettings settings;
  const auto outcome = surfgram::parse_options(static_cast<int>(argv.size()) - 1, argv.data(), settings, sink);
  std::fclose(sink);
  if (outcome != surfgram::ParseOutcome::kRun) return {};
  return settings.scene_path ? *settings.scene_path : surfgram::scene_file_name(*settings.input_path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_folder.empty()) make_folder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::string name = "m.txt";
  std::vector<std::string> args;
  std::string_view matrix = bytes;
  if (const std::size_t split = bytes.find(std::string_view("\0\0", 2)); split != std::string_view::npos) {
    matrix = bytes.substr(split + 2);
    std::string_view header = bytes.substr(0, split);
    std::vector<std::string> fields;
    for (std::size_t nul; (nul = header.find('\0')) != std::string_view::npos; header.remove_prefix(nul + 1)) {
      fields.emplace_back(without_slashes(std::string(header.substr(0, nul))));
    }
    fields.emplace_back(without_slashes(std::string(header)));
    if (!fields[0].empty() && fields[0] != "." && fields[0] != ".." && fields[0].size() <= 200) name = fields[0];
    args.assign(fields.begin() + 1, fields.end());
  }

  // Skip grids too large to write quickly (see kMaxCells).
  static surfgram::Grid grid;  // 4 MB: static, reset for every input
  grid.reset();
  surfgram::ReadOptions read_options;
  read_options.grid = std::find(args.begin(), args.end(), "-grid") != args.end();
  const bool read_ok = surfgram::read_input_bytes(matrix, name, read_options, grid).error.empty();
  if (read_ok && static_cast<long>(grid.nrows) * grid.ncols > kMaxCells) return -1;

  std::vector<const char*> argv{"surfgram", "-ni"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(name.c_str());
  argv.push_back(nullptr);

  FUZZ_CHECK(::fchdir(g_folder_fd) == 0);
  FUZZ_CHECK(write_all(name, matrix));
  const std::string scene = scene_of(argv);

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* console = open_memstream(&text, &length);
  FUZZ_CHECK(console != nullptr);
  const int status = surfgram::run_surfgram(static_cast<int>(argv.size()) - 1, argv.data(), console);
  std::fclose(console);
  const std::string out(text, length);
  std::free(text);

  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK(out.empty() || out.back() == '\n');
  FUZZ_CHECK(read_all(name) == matrix);
  std::vector<std::string> expected{name};
  if (status == 0 && !scene.empty()) {
    FUZZ_CHECK(scene != name);
    const std::string report = "Wrote " + scene + "\n";
    FUZZ_CHECK(out.size() >= report.size() && out.compare(out.size() - report.size(), report.size(), report) == 0);
    expected.push_back(scene);
    std::sort(expected.begin(), expected.end());
  }
  const std::vector<std::string> entries = folder_entries();
  FUZZ_CHECK(entries == expected);

  for (const auto& e : entries) FUZZ_CHECK(::unlinkat(g_folder_fd, e.c_str(), 0) == 0);
  FUZZ_CHECK(::fchdir(g_previous_fd) == 0);
  return 0;
}
