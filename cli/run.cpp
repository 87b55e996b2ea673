#include "cli/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/scene_file_name.h"
#include "cli/viewer_launch.h"
#include "surfgram/input_reader.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_writer.h"

namespace surfgram {

namespace {

// The matrix file's status: standard input's for "-".
bool input_status(const std::string& input, struct stat& st) {
  return input == kStandardInput ? ::fstat(0, &st) == 0 : ::stat(input.c_str(), &st) == 0;
}

// True when path names the same file as the matrix file (same device and
// inode), so that writing it would destroy the input.
bool same_file(const std::string& path, const std::string& input) {
  struct stat sa, sb;
  if (::stat(path.c_str(), &sa) != 0 || !input_status(input, sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Without -o the scene goes beside the matrix file, which must then be a
// file with a folder: standard input, a pipe or a device has none. The
// message, or empty; checked before anything is read.
std::string scene_needs_a_name(const PlotSettings& settings) {
  if (settings.scene_path) return {};
  const std::string& input = *settings.input_path;
  if (input == kStandardInput)
    return "Error: Standard input has no folder for the scene: name the scene file with -o FILE.scn.\n";
  struct stat st;
  if (!input_status(input, st) || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return {};
  return "Error: '" + input + "' is no regular file, and the scene does not go beside it: name the scene file " +
         "with -o FILE.scn.\n";
}

// The cells of the grid that hold no value (NaN), as read; none in a grid
// too small to plot, which may not have been read at all.
long missing_values(const Grid& grid) {
  long n = 0;
  if (grid.nrows < 2 || grid.ncols < 2) return 0;
  for (int i = 0; i < grid.nrows; ++i)
    for (int j = 0; j < grid.ncols; ++j) n += grid.matrix[i][j] != grid.matrix[i][j] ? 1 : 0;
  return n;
}

// Standard input that cannot be read twice (a pipe, a terminal) is copied
// first to a temporary file that has no name, which then becomes standard
// input: a grid of more than 1000 rows is read twice, and an .npz archive
// keeps its table of contents at its end. The file's room is given back when
// the run ends, however it ends. False with the message when it cannot be
// made or filled (a full disk).
bool standard_input_seekable(std::string& error) {
  struct stat st;
  if (::fstat(0, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return true;
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Without O_TMPFILE: a name removed at once.
    std::string name = std::string(dir) + "/surfgram-stdin-XXXXXX";
    fd = ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
  }
  bool ok = fd >= 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  ok = ok && ::lseek(fd, 0, SEEK_SET) == 0 && ::dup2(fd, 0) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok)
    error = "Error: Cannot read '" + std::string(kStandardInputPath) +
            "': no room in the temporary folder to keep it for a second reading.\n";
  return ok;
}

// The run up to its last message; returns the exit status.
int run_steps(int argc, const char* const* argv, std::FILE* console) {
  PlotSettings settings;
  ReadOptions read_options;
  switch (parse_options(argc, argv, settings, read_options, console)) {
    case ParseOutcome::kRun:
      break;
    case ParseOutcome::kDone:
      return 0;
    case ParseOutcome::kError:
      return 1;
  }
  const std::string& input_path = *settings.input_path;
  if (const std::string unnamed = scene_needs_a_name(settings); !unnamed.empty()) {
    std::fputs(unnamed.c_str(), console);
    return 1;
  }

  // The run's one grid: 4 MB, so on the heap; value-initialized, which is
  // the reset state the reader starts from.
  const auto grid_storage = std::make_unique<Grid>();
  Grid& grid = *grid_storage;
  if (std::string error; input_path == kStandardInput && !standard_input_seekable(error)) {
    std::fputs(error.c_str(), console);
    return 1;
  }
  const ReadResult read = read_input(input_path, read_options, grid);
  if (!read.error.empty()) {
    // The message quotes the offending word, which may hold NUL bytes.
    std::fwrite(read.error.data(), 1, read.error.size(), console);
    std::fputs(read.hint.c_str(), console);
    return 1;
  }

  if (const long missing = missing_values(grid); missing > 0) {
    std::fprintf(console, " (%d rows x %d columns, %ld missing %s)\n", grid.nrows, grid.ncols, missing,
                 missing == 1 ? "value" : "values");
  } else {
    std::fprintf(console, " (%d rows x %d columns)\n", grid.nrows, grid.ncols);
  }
  for (const std::string& note : read.notes) std::fputs(note.c_str(), console);
  if (grid.nrows < 2 || grid.ncols < 2) {
    // Spelling kept as published: scripts may match this line.
    std::fputs("Error: Insuffient rows or columns.\n", console);
    std::fputs(read.hint.c_str(), console);
    return 1;
  }

  if (settings.logz) {
    const long dropped = apply_log_scale(grid);
    if (dropped > 0) {
      std::fprintf(console, "Note: %ld %s at or below 0 left out of the logarithmic value axis.\n", dropped,
                   dropped == 1 ? "value" : "values");
    }
    if (!(grid.zmin <= grid.zmax)) {
      std::fputs("Error: No value above 0 for the logarithmic value axis.\n", console);
      return 1;
    }
  }

  if (settings.colorbar && !color_bar_shown(settings)) {
    std::fputs(settings.rainbow ? "Note: no colour bar: nothing in the plot is coloured by height.\n"
                                : "Note: no colour bar with -norainbow: one colour has no scale.\n",
               console);
  }

  const std::string scene_name = settings.scene_path ? *settings.scene_path : scene_file_name(input_path);
  if (same_file(scene_name, input_path)) {
    std::fprintf(console, "Error: Scene file '%s' would replace the matrix file.\n", scene_name.c_str());
    return 1;
  }

  // Progress and messages so far must reach the terminal before the long
  // write of a large scene.
  std::fflush(console);
  SceneOutput out;
  if (!out.open(scene_name)) {
    std::fprintf(console, "Error: Cannot create '%s'.\n", scene_name.c_str());
    return 1;
  }
  force_value_range(grid, settings);
  for (const ColorNote& note : write_scene(out, grid, settings))
    std::fputs(color_note_line(note).c_str(), console);
  if (!out.commit()) {
    std::fprintf(console, "Error: Cannot write '%s'.\n", scene_name.c_str());
    return 1;
  }

  std::fprintf(console, "Wrote %s\n", scene_name.c_str());
  if (settings.interactive) launch_viewer(scene_name, console);
  return 0;
}

}  // namespace

int run_surfgram(int argc, const char* const* argv, std::FILE* console) {
  const int status = run_steps(argc, argv, console);
  // The messages are checked once, at the end, as the scene file is: a
  // failed write of any of them fails the run. A scene file already renamed
  // into place stays.
  if (std::fflush(console) != 0 || std::ferror(console)) {
    std::fputs("Error: Cannot write the messages to standard output.\n", stderr);
    return 1;
  }
  return status;
}

}  // namespace surfgram
