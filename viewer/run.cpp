// The run: load the scene, expand its instances, then show it in a window or
// render it off-screen into a PNG. Every failure is one line on standard
// error and exit status 1.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>

#include "scenevu/clock.h"
#include "scenevu/draw_list.h"
#include "scenevu/image.h"
#include "scenevu/offscreen.h"
#include "scenevu/picture_path.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/view.h"
#include "scenevu/window.h"
#include "viewer/exports.h"
#include "viewer/options.h"
#include "viewer/run.h"
#include "viewer/scene_load.h"

#ifndef SCENEVU_VERSION
#define SCENEVU_VERSION "0"
#endif

namespace scenevu {

int fail(const std::string& file, std::uint32_t line, const std::string& message) {
  if (line > 0)
    std::fprintf(stderr, "scenevu: %s:%u: %s\n", file.c_str(), line, message.c_str());
  else if (!file.empty())
    std::fprintf(stderr, "scenevu: %s: %s\n", file.c_str(), message.c_str());
  else
    std::fprintf(stderr, "scenevu: %s\n", message.c_str());
  return 1;
}

namespace {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::uint64_t vertex_bytes(const Scene& scene, const DrawList& draw) {
  std::uint64_t n = scene.quads.bytes() + scene.lines.bytes() + scene.thin_lines.bytes() + scene.strokes.bytes();
  for (const SolidGroup& g : draw.solid_groups) n += g.solids.bytes();
  return n;
}

// Scenes over this size show a progress counter on a terminal while they
// load for a picture.
constexpr std::uint64_t kCountedBytes = 50'000'000;

// Waits for the parse on the other thread; on a terminal, and for a large
// file, with a one-line counter that is wiped at the end.
void wait_for_parse(const ViewerSettings& s, const LoadProgress& progress, const std::atomic<bool>& parsed,
                    std::thread& parser) {
  struct stat st;
  bool counted = isatty(STDERR_FILENO) && ::stat(s.scene_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                 static_cast<std::uint64_t>(st.st_size) > kCountedBytes;
  while (counted && !parsed.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::uint64_t bytes = progress.parsed.load(std::memory_order_relaxed);
    std::fprintf(stderr, "\rscenevu: loading %s: %3.0f%%", s.scene_path.c_str(),
                 100.0 * static_cast<double>(bytes) / static_cast<double>(st.st_size));
    std::fflush(stderr);
  }
  if (counted) std::fputs("\r\033[K", stderr);
  parser.join();
}

// Where the picture goes: --png, or beside the scene.
std::string picture_path(const ViewerSettings& s) {
  return s.png_given ? s.png_path : png_path_beside(s.scene_path);
}

// The off-screen context made while the scene loads; destroyed last.
struct EarlyContext {
  OffscreenContext context;
  bool made = false;
  EarlyContext() = default;
  EarlyContext(const EarlyContext&) = delete;
  EarlyContext& operator=(const EarlyContext&) = delete;
  ~EarlyContext() {
    if (made) offscreen_destroy(context);
  }
};

// why: empty, or why the picture goes to a file instead of a window.
// ready: the context made while the scene loaded (its owner destroys it), or
// null to make one here.
int render_offscreen(const ViewerSettings& s, Scene& scene, DrawList& draw, const View& view,
                     const std::string& why, OffscreenContext* ready = nullptr) {
  OffscreenContext made;
  std::string error;
  if (!ready && !offscreen_create(made, error)) return fail("", 0, "cannot render off-screen: " + error);
  Renderer renderer;
  Image image;
  auto stage = [&](const char* what) {
    if (s.timing) std::fprintf(stderr, "scenevu: %s %.3f s after start\n", what, seconds_since_start());
  };
  RenderSettings render;
  render.shaded = !s.flat;
  render.reduced_frames = s.timing;  // only to time the reduced frame
  render.frame = &view;
  render.frame_width = s.width * s.scale;  // the picture's own pixels
  render.frame_height = s.height * s.scale;
  bool ok = renderer_create(renderer, scene, draw, error, render);
  stage("uploaded");
  ok = ok && renderer_capture(renderer, view, s.width * s.scale, s.height * s.scale, s.samples, image, error);
  stage("drawn and read back");
  // With --timing, the frame the window draws while the view moves, too.
  if (ok && s.timing && renderer_can_reduce(renderer)) {
    Image reduced;
    double begin = seconds_since_start();
    ok = renderer_capture(renderer, view, s.width, s.height, s.samples, reduced, error, FrameKind::kReduced);
    std::fprintf(stderr, "scenevu: reduced frame drawn in %.3f s\n", seconds_since_start() - begin);
  }
  const std::string out = picture_path(s);
  std::string write_error;
  bool written = ok && write_png(out, image, write_error);
  if (written) stage("first picture written");
  renderer_destroy(renderer);
  if (!ready) offscreen_destroy(made);
  if (!ok) return fail(s.scene_path, 0, error);
  if (!written) return fail(out, 0, "cannot write the picture: " + write_error);
  if (!why.empty())
    std::printf("Wrote %s (%s, so the picture went to a PNG file)\n", out.c_str(), why.c_str());
  else
    std::printf("Wrote %s\n", out.c_str());
  return 0;
}

// 0, or when path is the scene file itself (the same name, a hard link or a
// symbolic link to it), which writing the `what` there would overwrite, the
// exit status, its message printed.
int scene_file_itself(const ViewerSettings& s, const std::string& path, const char* what) {
  std::error_code same_error;
  if (!std::filesystem::equivalent(path, s.scene_path, same_error)) return 0;
  return fail(path, 0, std::string("is the scene file itself; name another file for the ") + what);
}

// 0, or the exit status when a file the run writes would replace the scene:
// the page, the exports and, when picture is set, the picture. Checked before
// anything is written, so that a refused run writes nothing.
int outputs_replace_scene(const ViewerSettings& s, bool picture) {
  const auto list = exports();
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::string& path = export_path(s, k);
    if (path.empty()) continue;
    if (int status = scene_file_itself(s, path, list[k].what)) return status;
  }
  if (picture) return scene_file_itself(s, picture_path(s), "picture");
  return 0;
}

// Writes every export asked for, in the order of their table; 0, or the
// exit status of the first that fails.
int write_exports(const ViewerSettings& s, const ExportJob& job) {
  const auto list = exports();
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::string& path = export_path(s, k);
    if (path.empty()) continue;
    const ExportSpec& e = list[k];
    const ExportResult r = e.write(job, path);
    if (r.outcome == ExportResult::kSceneRefused) return fail(s.scene_path, 0, r.error);
    if (r.outcome == ExportResult::kCannotWrite)
      return fail(path, 0, std::string("cannot write the ") + e.what + ": " + r.error);
    if (s.timing && e.timed)
      std::fprintf(stderr, "scenevu: wrote %s %.3f s after start, peak memory %.1f MB\n", path.c_str(),
                   seconds_since_start(), peak_rss_mb() * 1.048576);
    std::printf("Wrote %s\n", path.c_str());
  }
  return 0;
}

// status, or 1 when standard output could not be written. Checked once, at
// the end of the run: a failed write of any message fails the run.
int standard_output_checked(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail("", 0, "cannot write the messages to standard output");
  return status;
}

// A picture drawn off-screen is the last thing a run does: it ends as soon
// as the picture is written and the messages are out, with the exit status,
// leaving the scene, the context and the driver's threads to the system,
// which frees them all at once (taking them apart one by one costs a tenth
// of a small plot's run). Sanitizer builds end normally, so that the leak
// check still runs.
int end_now(int status) {
#if defined(__SANITIZE_ADDRESS__)
  return status;
#else
  status = standard_output_checked(status);
  std::fflush(stderr);
  std::_Exit(status);
#endif
}

int run_steps(const ViewerSettings& s) {
  if (s.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (s.version) {
    std::printf("scenevu %s\n", SCENEVU_VERSION);
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  auto load = std::make_unique<SceneLoad>();
  const bool only_files = any_export(s);  // pages and exports, without a picture unless --png
  const bool windowed = !s.bench_load && !only_files && !s.png_given && !s.force_offscreen && has_display();
  // A picture for a file: its off-screen context is made while the scene
  // loads on other threads.
  const bool offscreen = !s.bench_load && (!only_files || s.png_given) &&
                         (s.png_given || s.force_offscreen || !has_display());
  if (!windowed && !s.bench_load) {
    if (s.scene_paths.size() > 1) return fail("", 0, several_files_message(s));
    if (int status = outputs_replace_scene(s, offscreen)) return status;
  }
  EarlyContext early;
  std::string why;
  if (windowed) {
    // The whole load runs on a thread of its own, so that the window opens
    // at once and shows how far the load has come.
    std::thread loader([&] { load_for_viewing(s, *load); });
    WindowSettings window;
    window.scene_path = s.scene_path;
    window.scene_paths = s.scene_paths;
    window.width = s.width;
    window.height = s.height;
    window.samples = s.samples;
    window.timing = s.timing;
    window.reload = s.reload;
    window.render.shaded = !s.flat;
    // Another file, or the same again, loaded as the first one is; --view
    // sets the start view of each.
    window.load = [&s](const std::string& path, SceneLoad& into) {
      ViewerSettings other = s;
      other.scene_path = path;
      load_for_viewing(other, into);
    };
    int status = kWindowUnavailable;
    bool loading_left = false;
    try {
      status = run_window(window, *load, loading_left);
    } catch (const std::bad_alloc&) {
      status = fail(s.scene_path, 0, "out of memory");
    }
    if (status != kWindowUnavailable) {
      if (!load->done.load(std::memory_order_acquire) || loading_left) {
        // Closed while loading: the rest of the load is of no use, so the
        // viewer ends without waiting for it.
        status = standard_output_checked(status);
        std::fflush(stderr);
        std::_Exit(status);
      }
      loader.join();
      return status;
    }
    loader.join();
    if (load->status != 0) return load->status;
    std::fprintf(stderr, "scenevu: cannot open a window (%s); rendering off-screen instead\n",
                 window_error().c_str());
    if (s.scene_paths.size() > 1) return fail("", 0, several_files_message(s));
    if (int refused = outputs_replace_scene(s, true)) return refused;
    why = "no window";
  } else {
    std::string context_error;
    std::atomic<bool> parsed{false};
    int parse_status = 0;
    std::exception_ptr load_failure;
    std::thread parser([&] {
      try {
        parse_status = parse_for_viewing(s, *load);
      } catch (...) {
        load_failure = std::current_exception();
      }
      parsed.store(true, std::memory_order_release);
    });
    if (offscreen) early.made = offscreen_create(early.context, context_error);
    wait_for_parse(s, load->progress, parsed, parser);
    if (load_failure) std::rethrow_exception(load_failure);
    if (parse_status != 0) return parse_status;
    if (int status = prepare_for_viewing(s, *load); status != 0) return status;
    if (offscreen && !early.made) return fail("", 0, "cannot render off-screen: " + context_error);
  }
  Scene& scene = load->scene;
  DrawList& draw = load->draw;
  const View& view = load->start;
  if (s.bench_load) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double mb = static_cast<double>(scene.bytes) / 1e6;
    double vertex_mb = static_cast<double>(vertex_bytes(scene, draw)) / 1e6;
    double peak = peak_rss_mb() * 1.048576;  // MB of 10^6 bytes
    std::printf("file: %s, %.1f MB, %u lines\n", s.scene_path.c_str(), mb, scene.line_count);
    std::printf("records: %zu quads, %zu lines, %zu text strokes, %zu batches\n", scene.quads.size(),
                scene.lines.size() + scene.thin_lines.size(), scene.strokes.size(), draw.batches.size());
    double cpu = cpu_seconds();
    std::printf("load: %.3f s, %.0f MB/s (CPU time %.3f s, %.0f MB/s)\n", seconds, mb / seconds, cpu, mb / cpu);
    std::printf("vertex data: %.1f MB\n", vertex_mb);
    std::printf("peak memory: %.1f MB (%.2f x the vertex data)\n", peak, vertex_mb > 0 ? peak / vertex_mb : 0.0);
    return 0;
  }
  if (int status = write_exports(s, ExportJob{s, scene, draw, view, load->plot}); status != 0) return status;
  if (only_files && !s.png_given) return 0;
  if (!why.empty()) return end_now(render_offscreen(s, scene, draw, view, why));
  if (s.png_given || s.force_offscreen) return end_now(render_offscreen(s, scene, draw, view, "", &early.context));
  return end_now(render_offscreen(s, scene, draw, view, "no display", &early.context));
}

}  // namespace

int run(const ViewerSettings& s) { return standard_output_checked(run_steps(s)); }

}  // namespace scenevu
