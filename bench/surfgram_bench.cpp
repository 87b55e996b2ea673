// The benchmark of whole runs on the largest grid (1000 rows of 999 values).
//
//   surfgram_bench [--reps N] [--dir DIR] [--keep]
//
// Generates a smooth surface with noise in the plain layout (1000 x 999) and
// in the indexed layout (999 x 999, the most that layout holds), then times,
// as separate processes with N repetitions each (default 5) and reports
// medians:
//   - surfgram -ni against the floor: the same number of bytes, prepared in
//     memory, written to the same folder with large writes;
//   - surfgram -ni against the plain reference writer (one fprintf call per
//     element), whose output must be byte for byte the same;
//   - the -wireframe, -surfaceplot, -bar_graph 1 and -bar_graph 2 runs, each
//     against its own floor and checked against the reference writer;
//   - the reader alone on both layouts against a plain line count;
//   - the grid reader on the same grid as a CSV file against the line
//     count (as wc -l), the .npy reader on it as float64 against reading
//     the file and discarding the bytes (as cat FILE > /dev/null);
//   - a whole run on a 5000 x 5000 CSV file (averaged in blocks), for its
//     peak memory;
//   - when the viewer is built: its load of the default scene (scenevu
//     --bench-load) against reading the file and discarding the bytes, on
//     two cores against one, with its peak memory against the vertex data;
//     and the time to the first picture, surfgram -ni then scenevu --png;
//     with Xvfb and xdotool, the window's first frame, its frames while the
//     view moves (median and worst) and the full frame after the motion, by
//     bench/orbit_timing.sh;
//   - last, in this process, the number formatter per number against
//     std::to_chars and snprintf;
// with the peak resident memory of every run (wait4). Before every timed run
// its previous output is removed and dirty pages are written back (sync),
// untimed; the input files are in the page cache for every run. DIR (default: a new folder in the current
// one) receives inputs and outputs and is removed at the end unless --keep.
// Exit status 1 when any run fails or any output differs.
//
// The same program, called with --read FILE, --read-grid FILE, --read-npy
// FILE, --count-lines FILE, --discard FILE or --write-floor BYTES FILE, is
// the child of the reader, line count, discard and floor runs.

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/number_format.h"
#include "surfgram/grid.h"
#include "surfgram/input/grid_reader.h"
#include "surfgram/input/matrix_reader.h"
#include "surfgram/input/npy_reader.h"

namespace {

constexpr int kRows = 1000;
constexpr int kCols = 999;
constexpr int kIndexedRows = 999;  // the indexed layout's limit
constexpr int kLargeSide = 5000;   // the large CSV file, averaged in blocks

// ---- Child modes ----------------------------------------------------------

int child_read(const char* path) {
  const auto grid_storage = std::make_unique<surfgram::Grid>();  // 4 MB, zeroed
  surfgram::Grid& grid = *grid_storage;
  const std::string error = surfgram::read_file(path, grid);
  if (!error.empty()) std::fputs(error.c_str(), stderr);
  return error.empty() && grid.nrows > 0 ? 0 : 1;
}

int child_read_grid(const char* path) {
  const auto grid = std::make_unique<surfgram::Grid>();
  const surfgram::ReadResult r = surfgram::read_grid_file(path, surfgram::ReadOptions{}, *grid);
  if (!r.error.empty()) std::fputs(r.error.c_str(), stderr);
  return r.error.empty() && grid->nrows > 0 ? 0 : 1;
}

int child_read_npy(const char* path) {
  const auto grid = std::make_unique<surfgram::Grid>();
  const surfgram::ReadResult r = surfgram::read_npy_file(path, *grid);
  if (!r.error.empty()) std::fputs(r.error.c_str(), stderr);
  return r.error.empty() && grid->nrows > 0 ? 0 : 1;
}

// The baseline of the .npy reader: read the file in large blocks and
// discard them.
int child_discard(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> block(1 << 17);
  long long total = 0;
  for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) total += got;
  ::close(fd);
  return total > 0 ? 0 : 1;
}

// The baseline of the reader: read the file in large blocks and count its
// line ends.
int child_count_lines(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> block(1 << 20);
  long long lines = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got <= 0) break;
    lines += std::count(block.data(), block.data() + got, '\n');
  }
  ::close(fd);
  return lines > 0 ? 0 : 1;
}

// The floor: bytes prepared in memory, written with large writes to a
// temporary beside path and renamed onto it, as surfgram writes its scene.
int child_write_floor(long long bytes, const char* path) {
  std::vector<char> block(8 << 20);
  for (std::size_t k = 0; k < block.size(); ++k) block[k] = "0123456789 .\"<>\n"[k % 16];
  const std::string temp = std::string(path) + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 1;
  while (bytes > 0) {
    const auto n = static_cast<std::size_t>(std::min<long long>(bytes, static_cast<long long>(block.size())));
    const ssize_t w = ::write(fd, block.data(), n);
    if (w <= 0) return 1;
    bytes -= w;
  }
  if (::close(fd) != 0) return 1;
  return std::rename(temp.c_str(), path) == 0 ? 0 : 1;
}

// ---- Inputs ---------------------------------------------------------------

// A smooth surface (two waves and a bump) with a little noise.
std::vector<float> make_surface() {
  std::mt19937 rng(12345);
  std::normal_distribution<double> noise(0, 0.02);
  std::vector<float> v(static_cast<std::size_t>(kRows) * kCols);
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kCols; ++j) {
      const double x = j / 100.0, y = i / 100.0;
      const double bump = std::exp(-((x - 5) * (x - 5) + (y - 5) * (y - 5)) / 4);
      v[static_cast<std::size_t>(i) * kCols + j] =
          static_cast<float>(std::sin(x) * std::cos(0.7 * y) + 2 * bump + noise(rng));
    }
  }
  return v;
}

bool write_text_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

void append_number(std::string& s, float v) {
  char text[surfgram::kMaxNumberChars];
  s.append(text, surfgram::format_g(text, v));
}

// Plain layout: one value a line, each row closed by a "next" line except
// the last.
std::string plain_text(const std::vector<float>& v) {
  std::string s;
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kCols; ++j) {
      append_number(s, v[static_cast<std::size_t>(i) * kCols + j]);
      s += '\n';
    }
    if (i + 1 < kRows) s += "next\n";
  }
  return s;
}

// Grid layout: one row a line, values separated by commas. With
// coordinates, as pandas writes a frame with a coordinate index and
// columns: an empty corner and the columns' longitudes, then each row after
// its latitude, falling.
std::string csv_text(const std::vector<float>& v, int rows, int cols, bool coordinates = false) {
  std::string s;
  s.reserve(static_cast<std::size_t>(rows) * cols * 11);
  if (coordinates) {
    for (int j = 0; j < cols; ++j) {
      s += ',';
      append_number(s, static_cast<float>(-84.41375 + 0.00083 * j));
    }
    s += '\n';
  }
  for (int i = 0; i < rows; ++i) {
    if (coordinates) {
      append_number(s, static_cast<float>(36.73 - 0.00083 * i));
      s += ',';
    }
    for (int j = 0; j < cols; ++j) {
      if (j > 0) s += ',';
      append_number(s, v[static_cast<std::size_t>(i) * cols + j]);
    }
    s += '\n';
  }
  return s;
}

// A NumPy .npy file (version 1) of float64 values in C order.
std::string npy_bytes(const std::vector<float>& v, int rows, int cols) {
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(rows) + ", " +
                       std::to_string(cols) + "), }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  std::string s = "\x93NUMPY\x01";
  s += '\0';
  s += static_cast<char>(header.size() & 0xff);
  s += static_cast<char>(header.size() >> 8);
  s += header;
  for (float f : v) {
    const double d = f;
    s.append(reinterpret_cast<const char*>(&d), sizeof d);
  }
  return s;
}

// A smooth surface of the given size, plainly made (no noise), for the
// large CSV file.
std::vector<float> make_large_surface(int rows, int cols) {
  std::vector<float> v(static_cast<std::size_t>(rows) * cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      v[static_cast<std::size_t>(i) * cols + j] = static_cast<float>(std::sin(j / 500.0) * std::cos(i / 700.0));
    }
  }
  return v;
}

// Indexed layout: a header, then "r c value" with r the column and c the
// row, both counted from 1.
std::string indexed_text(const std::vector<float>& v) {
  std::string s = "! Real Matrix[999][999]\n";
  for (int i = 0; i < kIndexedRows; ++i) {
    for (int j = 0; j < kCols; ++j) {
      s += std::to_string(j + 1);
      s += ' ';
      s += std::to_string(i + 1);
      s += ' ';
      append_number(s, v[static_cast<std::size_t>(i) * kCols + j]);
      s += '\n';
    }
  }
  return s;
}

// Writes both input files from a child process, so that this process stays
// small: a child's peak resident memory counts what it inherits at fork.
struct Inputs {
  std::string plain, indexed, csv, npy, large_csv, coords_csv, large_coords_csv;
};

bool generate_inputs(const Inputs& in) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::vector<float> surface = make_surface();
    bool ok = write_text_file(in.plain, plain_text(surface)) &&
              write_text_file(in.indexed, indexed_text(surface)) &&
              write_text_file(in.csv, csv_text(surface, kRows, kCols)) &&
              write_text_file(in.coords_csv, csv_text(surface, kRows, kCols, true)) &&
              write_text_file(in.npy, npy_bytes(surface, kRows, kCols));
    const std::vector<float> large = make_large_surface(kLargeSide, kLargeSide);
    ok = ok && write_text_file(in.large_csv, csv_text(large, kLargeSide, kLargeSide)) &&
         write_text_file(in.large_coords_csv, csv_text(large, kLargeSide, kLargeSide, true));
    std::_Exit(ok ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Runs -----------------------------------------------------------------

struct Sample {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs argv as a child process with its output discarded; wall time from
// fork to exit and the child's peak resident memory.
Sample run_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  Sample s;
  if (pid < 0) return s;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return s;
}

struct Measure {
  double seconds = 0;  // median
  double peak_mb = 0;  // largest
  bool ok = true;
};

void add(Measure& m, std::vector<double>& times, const Sample& s) {
  times.push_back(s.seconds);
  m.peak_mb = std::max(m.peak_mb, s.peak_mb);
  m.ok = m.ok && s.ok;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A command and the file it writes (empty when it writes none).
struct Command {
  std::vector<std::string> args;
  std::string output;
};

// Every timed run starts alike: its previous output removed and all dirty
// pages written back, so that neither freeing an old file nor write-back
// of an earlier run falls into the time.
Sample run_clean(const Command& c) {
  if (!c.output.empty()) std::remove(c.output.c_str());
  ::sync();
  return run_process(c.args);
}

// Times subject and baseline alternately, reps times each, so that drift in
// the machine's load falls on both.
void time_pair(const Command& subject, const Command& baseline, int reps, Measure& subject_m,
               Measure& baseline_m) {
  std::vector<double> st, bt;
  for (int r = 0; r < reps; ++r) {
    add(baseline_m, bt, run_clean(baseline));
    add(subject_m, st, run_clean(subject));
  }
  subject_m.seconds = median(st);
  baseline_m.seconds = median(bt);
}

long long file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Empty when the files are identical; otherwise where they first differ.
std::string compare_files(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  std::string result;
  if (fa == nullptr || fb == nullptr) {
    result = "cannot open both files";
  } else {
    std::vector<char> ba(1 << 16), bb(1 << 16);
    long long offset = 0, line = 1;
    for (;;) {
      const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
      const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
      const std::size_t n = std::min(na, nb);
      const auto diff = std::mismatch(ba.begin(), ba.begin() + static_cast<long>(n), bb.begin());
      const auto at = static_cast<std::size_t>(diff.first - ba.begin());
      if (at < n || na != nb) {
        line += std::count(ba.begin(), ba.begin() + static_cast<long>(at), '\n');
        result = "differ at byte " + std::to_string(offset + static_cast<long long>(at)) + ", line " +
                 std::to_string(line);
        break;
      }
      if (n == 0) break;
      line += std::count(ba.begin(), ba.begin() + static_cast<long>(n), '\n');
      offset += static_cast<long long>(n);
    }
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return result;
}

// The line of path that holds the given line number (1-based), for the
// report of a difference.
std::string line_of(const std::string& path, long long number) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string line;
  long long at = 1;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (at == number && c != '\n') line += static_cast<char>(c);
    if (c == '\n' && ++at > number) break;
  }
  std::fclose(f);
  return line;
}

// ---- Number formatting ---------------------------------------------------

// Nanoseconds per number (median of 5 passes) for one way of printing a
// float as "%g", on values like a scene's: three quarters coordinates in
// -50 .. 50, one quarter colours in 0 .. 1. Texts go into a small buffer
// that is reused, as in the scene writer.
template <typename Format>
double ns_per_number(const std::vector<float>& values, Format format) {
  std::vector<char> buffer(1 << 16);
  std::vector<double> passes;
  std::size_t sink = 0;
  for (int pass = 0; pass < 5; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < values.size(); i += 1024) {
      char* p = buffer.data();
      for (std::size_t k = i; k < i + 1024; ++k) p = format(p, values[k]);
      sink += static_cast<std::size_t>(p - buffer.data());
    }
    passes.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(values.size()));
  }
  if (sink == 0) std::puts("");  // keeps the work from being optimised away
  return median(passes);
}

void print_format_speed() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-50, 50), color(0, 1);
  std::vector<float> values(1 << 20);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = k % 4 == 3 ? color(rng) : coordinate(rng);
  const double with_float = ns_per_number(values, [](char* p, float v) { return surfgram::format_g(p, v); });
  const double with_double =
      ns_per_number(values, [](char* p, float v) { return surfgram::format_g(p, static_cast<double>(v)); });
  const double with_to_chars = ns_per_number(values, [](char* p, float v) {
    return std::to_chars(p, p + 32, static_cast<double>(v), std::chars_format::general, 6).ptr;
  });
  const double with_snprintf = ns_per_number(values, [](char* p, float v) {
    return p + std::snprintf(p, 32, "%g", static_cast<double>(v));
  });
  std::printf(
      "\nnumber formatting, ns per number: format_g(float) %.1f, format_g(double) %.1f, "
      "std::to_chars(general, 6) %.1f, snprintf(\"%%g\") %.1f\n",
      with_float, with_double, with_to_chars, with_snprintf);
}

// ---- Report ---------------------------------------------------------------

struct Row {
  std::string run;
  Measure m;
  std::string baseline;
  double baseline_seconds;
  double ratio;        // run / baseline, or baseline / run for "faster"
  std::string target;  // as the issue states it
  bool meets;
  double output_mb;
  bool small_memory = true;  // held to the 32 MB of every surfgram run
};

void print_table(const std::vector<Row>& rows) {
  std::printf("\n%-22s %9s  %-22s %9s  %7s  %-10s %5s  %9s %9s\n", "run", "median s", "against", "median s",
              "ratio", "target", "met", "peak MB", "output MB");
  for (const Row& r : rows) {
    const char* met = r.target.empty() ? "-" : r.meets ? "yes" : "NO";
    std::printf("%-22s %9.3f  %-22s %9.3f  %7.2f  %-10s %5s  %9.1f %9.1f%s\n", r.run.c_str(), r.m.seconds,
                r.baseline.c_str(), r.baseline_seconds, r.ratio, r.target.c_str(), met, r.m.peak_mb, r.output_mb,
                r.m.ok ? "" : "  (run failed)");
  }
  std::printf("ratio: run / against; for the reference writer: how many times faster the run is\n");
}

struct Mode {
  const char* name;
  std::vector<std::string> options;
};

#ifdef SCENEVU_EXE
// ---- The viewer -----------------------------------------------------------

// What scenevu --bench-load reports of its own load.
struct ViewerLoad {
  double seconds = 0, peak_mb = 0, vertex_mb = 0;
  bool ok = false;
};

// scenevu --bench-load on cores (0: all this process may use).
ViewerLoad viewer_load(const std::string& scene, unsigned cores) {
  cpu_set_t all, some;
  sched_getaffinity(0, sizeof all, &all);
  if (cores > 0) {
    // The child inherits the mask: the first `cores` cores of this process.
    CPU_ZERO(&some);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < static_cast<int>(cores); ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &some);
        ++n;
      }
    sched_setaffinity(0, sizeof some, &some);
  }
  ViewerLoad r;
  const std::string command = std::string("'") + SCENEVU_EXE + "' --bench-load '" + scene + "'";
  if (std::FILE* viewer = ::popen(command.c_str(), "r")) {
    char line[512];
    int found = 0;
    while (std::fgets(line, sizeof line, viewer) != nullptr) {
      found += std::sscanf(line, "load: %lf s", &r.seconds);
      found += std::sscanf(line, "vertex data: %lf MB", &r.vertex_mb);
      found += std::sscanf(line, "peak memory: %lf MB", &r.peak_mb);
    }
    r.ok = ::pclose(viewer) == 0 && found == 3;
  }
  if (cores > 0) sched_setaffinity(0, sizeof all, &all);
  return r;
}

bool on_path(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The window's rows, from bench/orbit_timing.sh (a drag of 40 steps across
// the window on a virtual display; needs Xvfb and xdotool, else the rows are
// left out): the first frame after the start, the frames while the view
// moves (median and worst of every run's) against the full frame, and the
// full frame on screen after the motion stops.
void orbit_rows(const std::string& scene, int reps, double scene_mb, std::vector<Row>& rows) {
  if (!on_path("Xvfb") || !on_path("xdotool")) {
    std::printf("\n(no Xvfb or xdotool: the window's rows are left out)\n");
    return;
  }
  std::vector<double> first_t, median_t, worst_t, full_t, settle_t;
  bool ok = true;
  for (int r = 0; r < reps; ++r) {
    const std::string command = std::string("SCENEVU='") + SCENEVU_EXE + "' bash '" + ORBIT_SCRIPT + "' '" +
                                scene + "' 40 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) {
      ok = false;
      break;
    }
    char line[512];
    int found = 0;
    while (std::fgets(line, sizeof line, out)) {
      double a = 0, b = 0;
      int n = 0;
      if (std::sscanf(line, "scenevu: first frame %lf", &a) == 1) first_t.push_back(a), ++found;
      if (std::sscanf(line, "reduced frames: %d, median %lf s, worst %lf", &n, &a, &b) == 3)
        median_t.push_back(a), worst_t.push_back(b), ++found;
      if (std::sscanf(line, "full frames: %d, median %lf", &n, &a) == 2) full_t.push_back(a);
      if (std::sscanf(line, "scenevu: full frame %lf s after the last motion", &a) == 1)
        settle_t.push_back(a), ++found;
    }
    ok = ok && ::pclose(out) == 0 && found == 3;
  }
  if (!ok || first_t.empty() || median_t.empty() || settle_t.empty()) {
    std::printf("\n(the window's runs failed: bash %s %s 40 tells why)\n", ORBIT_SCRIPT, scene.c_str());
    return;
  }
  const double full = full_t.empty() ? 0 : median(full_t);
  const double worst = *std::max_element(worst_t.begin(), worst_t.end());
  Measure m_first{median(first_t), 0, true}, m_median{median(median_t), 0, true}, m_worst{worst, 0, true},
      m_settle{median(settle_t), 0, true};
  rows.push_back({"window first frame", m_first, "-", 0, 0, "<= 1.0 s", m_first.seconds <= 1.0, scene_mb, false});
  rows.push_back({"moving frame, median", m_median, "full frame", full, full > 0 ? m_median.seconds / full : 0,
                  "<= 0.06 s", m_median.seconds <= 0.06, scene_mb, false});
  rows.push_back({"moving frame, worst", m_worst, "full frame", full, full > 0 ? worst / full : 0, "<= 0.06 s",
                  worst <= 0.06, scene_mb, false});
  rows.push_back({"full frame after motion", m_settle, "full frame", full, full > 0 ? m_settle.seconds / full : 0,
                  "<= 0.5 s", m_settle.seconds <= 0.5, scene_mb, false});
}

// The viewer's rows: its load of the default scene on every core against
// reading the file and discarding the bytes (as cat FILE > /dev/null), on two
// cores against one (the single-threaded parse), and the time to the first
// picture (surfgram -ni, then scenevu --png of its scene). The load times are
// the viewer's own (--bench-load); the rest are whole processes.
bool viewer_rows(const std::string& surfgram, const std::string& self, const std::string& plain,
                 const std::string& scene, int reps, std::vector<Row>& rows) {
  if (!run_process({surfgram, "-ni", plain}).ok) return false;
  ::sync();  // no write-back of the new scene during the loads
  const double scene_mb = static_cast<double>(file_size(scene)) / 1e6;
  std::vector<double> all_t, two_t, one_t, discard_t;
  ViewerLoad worst;
  bool ok = true;
  for (int r = 0; r < reps; ++r) {
    discard_t.push_back(run_process({self, "--discard", scene}).seconds);
    for (auto [cores, times] : {std::pair{0u, &all_t}, std::pair{2u, &two_t}, std::pair{1u, &one_t}}) {
      const ViewerLoad v = viewer_load(scene, cores);
      ok = ok && v.ok;
      times->push_back(v.seconds);
      if (cores == 0 && v.peak_mb > worst.peak_mb) worst = v;
    }
  }
  const double all = median(all_t), two = median(two_t), one = median(one_t), discard = median(discard_t);
  Measure m_all{all, worst.peak_mb, ok}, m_two{two, 0, ok};
  rows.push_back({"scenevu load", m_all, "read and discard", discard, all / discard, "<= 3", all <= 3 * discard,
                  scene_mb, false});
  rows.push_back({"scenevu load, 2 cores", m_two, "load on 1 core", one, two / one, "<= 0.6", two <= 0.6 * one,
                  scene_mb, false});
  const double ratio = worst.vertex_mb > 0 ? worst.peak_mb / worst.vertex_mb : 0;
  std::printf(
      "\nscenevu load of the default scene (%.1f MB): peak memory %.1f MB, %.2f x its vertex data "
      "(%.1f MB; target <= 1.2: %s)\n",
      scene_mb, worst.peak_mb, ratio, worst.vertex_mb, ratio <= 1.2 ? "met" : "NOT met");

  // The first picture: both commands in a row, as a user runs them.
  const std::string picture = scene + ".png";
  Measure first, alone;
  std::vector<double> first_t, alone_t;
  for (int r = 0; r < reps; ++r) {
    std::remove(scene.c_str());
    ::sync();
    const Sample a = run_process({surfgram, "-ni", plain});
    const Sample b = run_process({SCENEVU_EXE, "--png", picture, scene});
    alone_t.push_back(a.seconds);
    first_t.push_back(a.seconds + b.seconds);
    first.peak_mb = std::max(first.peak_mb, b.peak_mb);
    first.ok = first.ok && a.ok && b.ok;
  }
  first.seconds = median(first_t);
  alone.seconds = median(alone_t);
  rows.push_back({"-ni, then scenevu --png", first, "-ni alone", alone.seconds, first.seconds / alone.seconds,
                  "<= 1.2 s", first.seconds <= 1.2, scene_mb, false});
  std::remove(picture.c_str());
  if (!run_process({surfgram, "-ni", plain}).ok) return false;
  orbit_rows(scene, reps, scene_mb, rows);
  std::fflush(stdout);
  return ok && first.ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return child_read(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--read-grid") == 0) return child_read_grid(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--read-npy") == 0) return child_read_npy(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--count-lines") == 0) return child_count_lines(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--discard") == 0) return child_discard(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--write-floor") == 0)
    return child_write_floor(std::atoll(argv[2]), argv[3]);

  int reps = 5;
  std::string dir;
  bool keep = false;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--reps") == 0 && a + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--dir") == 0 && a + 1 < argc) {
      dir = argv[++a];
    } else if (std::strcmp(argv[a], "--keep") == 0) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: surfgram_bench [--reps N] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    char tmpl[] = "surfgram-bench.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = tmpl;
  } else {
    std::filesystem::create_directories(dir);
  }
  dir = std::filesystem::absolute(dir).string();
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string surfgram = SURFGRAM_EXE;
  const std::string reference = REFERENCE_EXE;

  std::printf("SURFGRAM benchmark: %d x %d grid, %d repetitions (reference writer %d), medians\n", kRows, kCols,
              reps, std::min(reps, 3));
  std::printf("cores: %u   folder: %s\n", std::thread::hardware_concurrency(), dir.c_str());
  std::fflush(stdout);

  const Inputs inputs{dir + "/plain.txt", dir + "/indexed.txt", dir + "/grid.csv",        dir + "/grid.npy",
                      dir + "/large.csv", dir + "/coords.csv",  dir + "/large-coords.csv"};
  const std::string& plain = inputs.plain;
  const std::string& indexed = inputs.indexed;
  if (!generate_inputs(inputs)) {
    std::fprintf(stderr, "cannot write the inputs in %s\n", dir.c_str());
    return 1;
  }
  const std::string scene = dir + "/plain.scn";
  const std::string ref_scene = dir + "/reference.scn";
  const std::string floor_file = dir + "/floor.out";

  std::vector<Row> rows;
  bool all_ok = true;
  const std::vector<Mode> modes = {
      {"default -ni", {}},
      {"-wireframe", {"-wireframe"}},
      {"-surfaceplot", {"-surfaceplot"}},
      {"-bar_graph 1", {"-bar_graph", "1"}},
      {"-bar_graph 2", {"-bar_graph", "2"}},
  };
  for (const Mode& mode : modes) {
    std::vector<std::string> run = {surfgram, "-ni"};
    run.insert(run.end(), mode.options.begin(), mode.options.end());
    run.push_back(plain);
    std::vector<std::string> ref_run = {reference, ref_scene, plain};
    ref_run.insert(ref_run.end(), mode.options.begin(), mode.options.end());

    // One run first for the size of the output, which the floor writes.
    const Sample first = run_process(run);
    const long long bytes = file_size(scene);
    if (!first.ok || bytes <= 0) {
      std::printf("%s: surfgram failed\n", mode.name);
      all_ok = false;
      continue;
    }
    const double out_mb = static_cast<double>(bytes) / 1e6;
    Measure m, floor_m;
    time_pair({run, scene}, {{self, "--write-floor", std::to_string(bytes), floor_file}, floor_file}, reps, m,
              floor_m);
    rows.push_back({mode.name, m, "floor (same bytes)", floor_m.seconds, m.seconds / floor_m.seconds,
                    mode.options.empty() ? "<= 2" : "", m.seconds <= 2 * floor_m.seconds, out_mb});

    // The reference writer: timed against the default run, run once for the
    // other modes; its output must be the same.
    Measure ref_m;
    if (mode.options.empty()) {
      Measure again;
      time_pair({run, scene}, {ref_run, ref_scene}, std::min(reps, 3), again, ref_m);
      rows.push_back({mode.name, again, "reference writer", ref_m.seconds, ref_m.seconds / again.seconds, ">= 15x",
                      ref_m.seconds >= 15 * again.seconds, out_mb});
    } else {
      const Sample s = run_process(ref_run);
      ref_m.ok = s.ok;
    }
    const std::string difference = ref_m.ok ? compare_files(scene, ref_scene) : "reference writer failed";
    if (difference.empty()) {
      std::printf("%-14s output identical to the reference writer (%.1f MB)\n", mode.name, out_mb);
    } else {
      all_ok = false;
      std::printf("%-14s output DIFFERS from the reference writer: %s\n", mode.name, difference.c_str());
      const auto at = difference.find("line ");
      if (at != std::string::npos) {
        const long long line = std::atoll(difference.c_str() + at + 5);
        std::printf("  surfgram:  %s\n  reference: %s\n", line_of(scene, line).c_str(),
                    line_of(ref_scene, line).c_str());
      }
    }
    std::fflush(stdout);
    all_ok = all_ok && m.ok;
    std::remove(ref_scene.c_str());
  }
  std::remove(floor_file.c_str());

#ifdef SCENEVU_EXE
  if (!viewer_rows(surfgram, self, plain, scene, reps, rows)) all_ok = false;
#endif
  std::remove(scene.c_str());

  for (const auto& [name, path] : {std::pair{"reader, plain", plain}, std::pair{"reader, indexed", indexed}}) {
    Measure m, count_m;
    time_pair({{self, "--read", path}, ""}, {{self, "--count-lines", path}, ""}, reps, m, count_m);
    rows.push_back({name, m, "line count", count_m.seconds, m.seconds / count_m.seconds, "<= 3",
                    m.seconds <= 3 * count_m.seconds, static_cast<double>(file_size(path)) / 1e6});
    all_ok = all_ok && m.ok;
  }
  struct ReaderRun {
    const char* name;
    const char* child;
    const std::string& path;
    const char* baseline_name;
    const char* baseline_child;
  };
  for (const ReaderRun& r :
       {ReaderRun{"reader, CSV", "--read-grid", inputs.csv, "line count", "--count-lines"},
        ReaderRun{"reader, .npy float64", "--read-npy", inputs.npy, "read and discard", "--discard"}}) {
    Measure m, base_m;
    time_pair({{self, r.child, r.path}, ""}, {{self, r.baseline_child, r.path}, ""}, reps, m, base_m);
    rows.push_back({r.name, m, r.baseline_name, base_m.seconds, m.seconds / base_m.seconds, "<= 3",
                    m.seconds <= 3 * base_m.seconds, static_cast<double>(file_size(r.path)) / 1e6});
    all_ok = all_ok && m.ok;
  }
  {
    // The same grid with a coordinate header row and first column, against
    // the CSV without them.
    Measure m, base_m;
    time_pair({{self, "--read-grid", inputs.coords_csv}, ""}, {{self, "--read-grid", inputs.csv}, ""}, reps, m,
              base_m);
    rows.push_back({"reader, CSV with coordinates", m, "reader, CSV", base_m.seconds, m.seconds / base_m.seconds,
                    "<= 1.2", m.seconds <= 1.2 * base_m.seconds,
                    static_cast<double>(file_size(inputs.coords_csv)) / 1e6});
    all_ok = all_ok && m.ok;
  }
  {
    // A whole run on 5000 x 5000 values: read twice (to count the rows, then
    // to average), the scene written as usual; for its peak memory.
    for (const auto& [name, path, scene_name] :
         {std::tuple{"-ni, 5000 x 5000 CSV", inputs.large_csv, "/large.scn"},
          std::tuple{"-ni, 5000 x 5000 CSV, coordinates", inputs.large_coords_csv, "/large-coords.scn"}}) {
      const std::string large_scene = dir + scene_name;
      Measure m, count_m;
      time_pair({{surfgram, "-ni", path}, large_scene}, {{self, "--count-lines", path}, ""}, 1, m, count_m);
      rows.push_back({name, m, "line count", count_m.seconds, m.seconds / count_m.seconds, "", true,
                      static_cast<double>(file_size(large_scene)) / 1e6});
      all_ok = all_ok && m.ok;
      std::remove(large_scene.c_str());
    }
  }

  print_table(rows);
  bool memory_ok = true;
  for (const Row& r : rows) memory_ok = memory_ok && (!r.small_memory || r.m.peak_mb < 32);
  std::printf("\npeak resident memory under 32 MB in every surfgram run: %s\n", memory_ok ? "yes" : "NO");
  std::printf("(output MB of the reader rows: the input file's size)\n");

  print_format_speed();

  if (!keep) std::filesystem::remove_all(dir);
  return all_ok ? 0 : 1;
}
