/*
 * Fills a plot's grid from an array, then turns it into a file, an in-memory picture or page, or a
 * window. prepare_grid must succeed first, because the outputs dereference job.grid. For a .scn
 * file the scene goes straight to disk; for the other outputs one thread writes it into a byte
 * channel while another parses it, and the result is laid out, expanded and measured before it is
 * exported. Failures come back as an Outcome and notes collect in the caller's vector. The stop
 * check is asked only between stages, so a running stage finishes first.
 */
#include "plot_job.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/gltf_export.h"
#include "scenevu/html_page.h"
#include "scenevu/image.h"
#include "scenevu/offscreen.h"
#include "scenevu/quad_normals.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/stroke_font.h"
#include "scenevu/text_layout.h"
#include "scenevu/vector_export.h"
#include "scenevu/view.h"
#include "scenevu/window.h"
#include "surfgram/color_map.h"
#include "surfgram/input/axis_fields.h"
#include "surfgram/input/block_mean.h"
#include "surfgram/output_sink.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"
#include "surfgram/scene_writer.h"

namespace surfgram_python {

namespace {

using surfgram::Grid;
using surfgram::PlotSettings;

Outcome value_error(std::string message) { return {Outcome::kValueError, std::move(message)}; }
Outcome os_error(std::string message) { return {Outcome::kOSError, std::move(message)}; }
Outcome interrupted() { return {Outcome::kInterrupted, {}}; }

// A line the command prints, as a note or a message: without its line end
// (and the blank that opens the line after the progress line).
std::string one_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return std::string(line);
}

// The scene's bytes on their way from the writer's thread to the parser,
// through a ring of a few megabytes allocated once: the writer waits while
// it is full, the parser while it is empty.
class ByteChannel final : public surfgram::OutputSink {
 public:
  ByteChannel() : ring_(kRingBytes) {}

  // Returns once every byte is in the ring, which may take several rounds for a block larger than
  // the free space. False means the parser has given up.
  bool write(const char* data, std::size_t size) override {
    std::unique_lock lock(mutex_);
    while (size > 0) {
      changed_.wait(lock, [&] { return abandoned_ || held_ < ring_.size(); });
      if (abandoned_) return false;
      const std::size_t tail = (head_ + held_) % ring_.size();
      // A round copies one unbroken stretch, so it stops at the end of the ring. With head_
      // 4,194,000 and held_ 100 in 4,194,304 bytes, tail is 4,194,100: a write of 500 puts 204
      // bytes there and the other 296 at the start.
      const std::size_t k = std::min({size, ring_.size() - held_, ring_.size() - tail});
      std::copy_n(data, k, ring_.data() + tail);
      held_ += k;
      data += k;
      size -= k;
      changed_.notify_all();
    }
    return true;
  }

  // Up to n bytes into dst: how many, 0 at the end, -1 when the writer failed.
  long read(char* dst, std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || held_ > 0; });
    // Reached only when the channel is closed and drained, so bytes written before a failure are
    // still delivered before the -1.
    if (held_ == 0) {
      if (!written_) errno = EIO;
      return written_ ? 0 : -1;
    }
    std::size_t done = 0;
    while (done < n && held_ > 0) {
      const std::size_t k = std::min({n - done, held_, ring_.size() - head_});
      std::copy_n(ring_.data() + head_, k, dst + done);
      head_ = (head_ + k) % ring_.size();
      held_ -= k;
      done += k;
    }
    changed_.notify_all();
    return static_cast<long>(done);
  }

  // The writer's end: written tells whether every byte was.
  void close(bool written) {
    // Must be called however the writer ends; otherwise a parser facing an empty ring waits
    // forever.
    std::lock_guard lock(mutex_);
    closed_ = true;
    written_ = written;
    changed_.notify_all();
  }

  // The parser's end, before the writer's: later writes fail at once.
  void abandon() {
    // Wakes a writer that waits on a full ring nobody will empty any more. Without it, joining
    // that writer would never return.
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kRingBytes = 4 << 20;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> ring_;
  // The unread bytes are the held_ ones from head_ on, wrapping at the end of the ring. mutex_
  // guards them and the flags below.
  std::size_t head_ = 0, held_ = 0;
  bool closed_ = false, written_ = false, abandoned_ = false;
};

void add_color_notes(const std::vector<surfgram::ColorNote>& color, std::vector<std::string>& notes) {
  for (const surfgram::ColorNote& note : color) notes.push_back(one_line(surfgram::color_note_line(note)));
}

// A scene loaded and prepared as the viewer prepares it for a picture or an
// export: texts laid out, instances expanded, the start view and the box.
struct LoadedScene {
  scenevu::Scene scene;
  scenevu::DrawList draw;
  scenevu::View start;
  scenevu::Bounds plot;
};

// The scene of the plot, parsed while a thread of its own writes it.
Outcome parse_plot_scene(const PlotJob& job, scenevu::Scene& scene, std::vector<std::string>& notes) {
  // The channel, color and failure outlive the writer thread, which is joined on every way out.
  // color and failure are read only after the join, so they need no lock.
  ByteChannel channel;
  std::vector<surfgram::ColorNote> color;
  std::exception_ptr failure;
  std::thread writer([&] {
    // Stays false when the writer throws, so the parser sees a failed read and not a clean end of
    // a cut-off scene.
    bool written = false;
    try {
      surfgram::SceneOutput out;
      out.open(channel);
      color = surfgram::write_scene(out, *job.grid, job.settings);
      written = out.commit();
    } catch (...) {
      // An exception that leaves a thread's function ends the process, so it is kept here and
      // thrown again after the join.
      failure = std::current_exception();
    }
    channel.close(written);
  });
  scenevu::LoadError error;
  bool parsed = false;
  try {
    parsed =
        scenevu::parse_scene_stream([&](char* dst, std::size_t n) { return channel.read(dst, n); }, scene, error);
  } catch (...) {
    // The writer is released and joined before the exception goes on: destroying a std::thread
    // that is still joinable terminates the program.
    channel.abandon();
    writer.join();
    throw;
  }
  // A parser that rejects the scene early leaves bytes unread, and the writer may be waiting for
  // room.
  if (!parsed) channel.abandon();
  writer.join();
  // Comes before the parse error, which would only be the consequence of the writer's failure.
  if (failure) std::rethrow_exception(failure);
  add_color_notes(color, notes);
  if (!parsed) return value_error("the plot's scene cannot be read: " + error.message);
  return {};
}

Outcome prepare_scene(const PlotJob& job, LoadedScene& l, std::vector<std::string>& notes) {
  scenevu::LoadError error;
  // The check takes the record counts of the texts as an argument because the layout that makes
  // those records comes after it.
  if (!scenevu::check_expansion(l.scene, error, scenevu::text_record_counts(l.scene)))
    return value_error(error.message);
  scenevu::layout_texts(l.scene);
  // A missing font costs the texts but not the plot, so it becomes a note and the work goes on.
  if (l.scene.font_missing)
    notes.push_back("cannot read the Hershey font " + scenevu::text_font_path() +
                    " (install the package hershey-fonts-data, or set SCENEVU_FONT_DIR to the folder that holds "
                    "it); texts are not drawn");
  if (!scenevu::resolve_scene(l.scene, l.draw, error)) return value_error(error.message);
  // The instances can go only now that resolve_scene has expanded them.
  l.scene.instances.clear();
  l.start = scenevu::view_from_camera(l.scene.camera);
  if (job.view_given) {
    l.start.azimuth = job.azimuth;
    // make_plot lets through -90 to 90; the clamp brings that within the limit of the view itself.
    l.start.elevation = std::clamp(job.elevation, -scenevu::kMaxElevation, scenevu::kMaxElevation);
  }
  l.plot = scenevu::scene_bounds(l.scene, l.draw);
  return {};
}

Outcome load(const PlotJob& job, LoadedScene& l, const StopCheck& stop, std::vector<std::string>& notes) {
  if (Outcome o = parse_plot_scene(job, l.scene, notes); !o.ok()) return o;
  // The stop check falls between the two stages, so an interrupt during the parse is noticed once
  // the parse is done.
  if (stop()) return interrupted();
  return prepare_scene(job, l, notes);
}

// The off-screen context of a picture, destroyed last.
struct PictureContext {
  scenevu::OffscreenContext context;
  bool made = false;
  std::string error;
  PictureContext() = default;
  // Copying is ruled out because two copies would destroy the same context twice.
  PictureContext(const PictureContext&) = delete;
  PictureContext& operator=(const PictureContext&) = delete;
  ~PictureContext() {
    if (made) scenevu::offscreen_destroy(context);
  }
};

// The load for a picture: on a thread of its own, while this one makes the
// off-screen context, as the viewer does.
Outcome load_for_picture(const PlotJob& job, LoadedScene& l, PictureContext& picture, const StopCheck& stop,
                         std::vector<std::string>& notes) {
  Outcome loaded;
  std::exception_ptr failure;
  std::thread loader([&] {
    try {
      // This thread gets a stop check that never fires: Python handles signals on its main thread
      // only, and an exception set here would not be seen by the caller. The real check follows
      // the join.
      loaded = load(
          job, l, [] { return false; }, notes);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // The context is made on the thread that later draws in it. Until the join, l and notes belong
  // to the loader.
  picture.made = scenevu::offscreen_create(picture.context, picture.error);
  loader.join();
  if (failure) std::rethrow_exception(failure);
  // When both threads fail, the load's error is the one reported.
  if (!loaded.ok()) return loaded;
  if (stop()) return interrupted();
  if (!picture.made) return os_error("cannot render off-screen: " + picture.error);
  return {};
}

// The picture, drawn in the context; the scene's records are released as
// they are uploaded.
Outcome draw_picture(const PlotJob& job, LoadedScene& l, scenevu::Image& image, const StopCheck& stop) {
  std::string error;
  scenevu::Renderer renderer;
  scenevu::RenderSettings render;
  render.reduced_frames = false;
  // One frame of a known view and size: only what it draws goes up.
  render.frame = &l.start;
  render.frame_width = job.width;
  render.frame_height = job.height;
  bool ok = scenevu::renderer_create(renderer, l.scene, l.draw, error, render);
  // Asked between upload and drawing, and only if the upload worked; a stop skips the capture but
  // still passes through renderer_destroy.
  const bool stopped = ok && stop();
  ok = ok && !stopped && scenevu::renderer_capture(renderer, l.start, job.width, job.height, 4, image, error);
  scenevu::renderer_destroy(renderer);
  // Tested before ok, which is false after a stop as well and would report a rendering error with
  // an empty message.
  if (stopped) return interrupted();
  if (!ok) return os_error("cannot render the picture: " + error);
  return {};
}

std::string page_title(const PlotJob& job) {
  // An empty title counts as none, so the page is never left without a name.
  return job.settings.title && !job.settings.title->empty() ? *job.settings.title : "surfgram";
}

Outcome page_outcome(scenevu::PageResult r, const std::string& path, const std::string& error) {
  switch (r) {
    case scenevu::PageResult::kWritten:
      return {};
    // A page that is too large comes from the plot's data, hence a ValueError; a failed write is
    // an OSError.
    case scenevu::PageResult::kTooLarge:
      return value_error(error);
    case scenevu::PageResult::kCannotWrite:
      break;
  }
  return os_error(path + ": cannot write the page: " + error);
}

Outcome write_scene_file(const PlotJob& job, const std::string& path, std::vector<std::string>& notes) {
  surfgram::SceneOutput out;
  if (!out.open(path)) return os_error("Error: Cannot create '" + path + "'.");
  add_color_notes(surfgram::write_scene(out, *job.grid, job.settings), notes);
  // write_scene returns only colour notes, so a failed write shows up here, at the commit.
  if (!out.commit()) return os_error("Error: Cannot write '" + path + "'.");
  return {};
}

// The exports of a loaded scene, as scenevu writes them.
Outcome write_export(const PlotJob& job, OutputKind kind, LoadedScene& l, const std::string& path,
                     const StopCheck& stop) {
  std::string error;
  switch (kind) {
    case OutputKind::kPng: {
      scenevu::Image image;
      if (Outcome o = draw_picture(job, l, image, stop); !o.ok()) return o;
      if (!scenevu::write_png(path, image, error)) return os_error(path + ": cannot write the picture: " + error);
      return {};
    }
    case OutputKind::kHtml:
      // Normals are computed only when the scene has none yet. The model export below goes without
      // this step.
      if (!l.scene.quad_normals) scenevu::compute_quad_normals(l.scene);
      return page_outcome(scenevu::write_html_page(path, l.scene, l.draw, l.start, l.plot, page_title(job), true,
                                                   error),
                          path, error);
    case OutputKind::kGltf:
      if (!scenevu::write_gltf(path, l.scene, l.draw, l.start, job.width, job.height, error))
        return os_error(path + ": cannot write the model: " + error);
      return {};
    case OutputKind::kSvg:
    case OutputKind::kPdf: {
      const bool svg = kind == OutputKind::kSvg;
      // Lit as the picture is.
      if (!l.scene.quad_normals) scenevu::compute_quad_normals(l.scene);
      if (!scenevu::write_vector(path, svg ? scenevu::VectorFormat::kSvg : scenevu::VectorFormat::kPdf, l.scene,
                                 l.draw, l.start, job.width, job.height, true, error))
        return os_error(path + ": cannot write the " + (svg ? "SVG" : "PDF") + " picture: " + error);
      return {};
    }
    // save handles scene files before loading anything, so this case only completes the switch.
    case OutputKind::kScene:
      break;
  }
  return {};
}

bool ends_with_any_case(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  // Only s is lowered, so end must be given in lower case: "PLOT.PNG" matches ".png".
  s = s.substr(s.size() - end.size());
  for (std::size_t k = 0; k < end.size(); ++k) {
    const char c = s[k] >= 'A' && s[k] <= 'Z' ? static_cast<char>(s[k] - 'A' + 'a') : s[k];
    if (c != end[k]) return false;
  }
  return true;
}

// The axis of count columns (rows) from their fields, in blocks of block as
// the values are.
void fill_axis(const std::vector<std::string>* fields, long long count, long long block,
               surfgram::GridAxis& axis) {
  // Fields that do not match the array's own count leave the axis as it was. With 3000 columns in
  // blocks of 3, 3000 fields are needed, not 1000.
  if (fields == nullptr || static_cast<long long>(fields->size()) != count) return;
  surfgram::AxisFields axis_fields(block);
  for (const std::string& f : *fields) axis_fields.add(f);
  axis_fields.fill(axis);
}

}  // namespace

Outcome prepare_grid(const surfgram::ArrayValues& array, const std::string& name,
                     const std::vector<std::string>* x_fields, const std::vector<std::string>* y_fields,
                     PlotJob& job, std::vector<std::string>& notes) {
  // Value-initialized: the reset state the readers start from.
  job.grid = std::make_unique<Grid>();
  Grid& grid = *job.grid;
  const PlotSettings& settings = job.settings;
  const surfgram::ReadResult read = surfgram::read_array(array, name, grid);
  if (!read.error.empty()) return value_error(one_line(read.error));
  for (const std::string& note : read.notes) notes.push_back(one_line(note));
  // Spelling kept as the command prints it.
  if (grid.nrows < 2 || grid.ncols < 2) return value_error("Error: Insuffient rows or columns.");
  // The shape comes from the array's full size, which the fields count too, and not from the
  // grid's.
  const surfgram::BlockShape shape = surfgram::block_shape(array.rows, array.cols);
  fill_axis(x_fields, array.cols, shape.col_block, grid.columns);
  fill_axis(y_fields, array.rows, shape.row_block, grid.rows);
  if (settings.logz) {
    const long dropped = surfgram::apply_log_scale(grid);
    if (dropped > 0)
      notes.push_back("Note: " + std::to_string(dropped) + (dropped == 1 ? " value" : " values") +
                      " at or below 0 left out of the logarithmic value axis.");
    // An empty range has zmin above zmax, like the 9e19 and -9e19 of a fresh grid. The negated
    // test also catches NaN.
    if (!(grid.zmin <= grid.zmax)) return value_error("Error: No value above 0 for the logarithmic value axis.");
  }
  if (settings.colorbar && !surfgram::color_bar_shown(settings))
    notes.push_back(settings.rainbow ? "Note: no colour bar: nothing in the plot is coloured by height."
                                     : "Note: no colour bar with -norainbow: one colour has no scale.");
  // Runs last, so that the check above judges the range of the values and not one forced by the
  // settings.
  surfgram::force_value_range(grid, settings);
  return {};
}

std::optional<OutputKind> output_kind(std::string_view path) {
  static constexpr std::pair<const char*, OutputKind> kEndings[] = {
      {".png", OutputKind::kPng},  {".html", OutputKind::kHtml}, {".htm", OutputKind::kHtml},
      {".glb", OutputKind::kGltf}, {".svg", OutputKind::kSvg},   {".pdf", OutputKind::kPdf},
      {".scn", OutputKind::kScene}};
  for (const auto& [ending, kind] : kEndings)
    if (ends_with_any_case(path, ending)) return kind;
  return std::nullopt;
}

Outcome save(const PlotJob& job, OutputKind kind, const std::string& path, const StopCheck& stop,
             std::vector<std::string>& notes) {
  // The scene file needs no parsed scene, so it skips the load, the context and the stop checks.
  if (kind == OutputKind::kScene) return write_scene_file(job, path, notes);
  LoadedScene l;
  PictureContext picture;
  // Only a PNG is rendered, so the other kinds work where no off-screen context can be made.
  if (Outcome o = kind == OutputKind::kPng ? load_for_picture(job, l, picture, stop, notes)
                                           : load(job, l, stop, notes);
      !o.ok())
    return o;
  if (stop()) return interrupted();
  return write_export(job, kind, l, path, stop);
}

Outcome inline_outputs(const PlotJob& job, std::string* png, std::string* page, const StopCheck& stop,
                       std::vector<std::string>& notes) {
  LoadedScene l;
  PictureContext picture;
  if (Outcome o = png != nullptr ? load_for_picture(job, l, picture, stop, notes) : load(job, l, stop, notes);
      !o.ok())
    return o;
  std::string error;
  // The page first: drawing the picture releases the records.
  if (page != nullptr) {
    if (stop()) return interrupted();
    if (!l.scene.quad_normals) scenevu::compute_quad_normals(l.scene);
    const scenevu::PageResult r =
        scenevu::html_page_text(*page, l.scene, l.draw, l.start, l.plot, page_title(job), true, error);
    // A page that fails ends the call, and no picture is drawn.
    if (Outcome o = page_outcome(r, "the page", error); !o.ok()) return o;
  }
  if (png != nullptr) {
    if (stop()) return interrupted();
    scenevu::Image image;
    if (Outcome o = draw_picture(job, l, image, stop); !o.ok()) return o;
    if (!scenevu::encode_png(image, *png, error)) return os_error("cannot encode the picture: " + error);
  }
  return {};
}

Outcome show(const PlotJob& job, const StopCheck& stop, std::vector<std::string>& notes) {
  scenevu::SceneLoad load;
  LoadedScene l;
  Outcome loaded;
  // The window opens at once and shows the load's progress while this
  // thread builds the scene.
  std::thread loader([&] {
    try {
      loaded = surfgram_python::load(
          job, l, [] { return false; }, notes);
    } catch (const std::bad_alloc&) {
      // Turned into an Outcome here because the exception must not leave the thread.
      loaded = value_error("out of memory while loading the scene");
    }
    if (loaded.ok()) {
      // The window reads load, not l, so the finished parts move over before done is set.
      load.scene = std::move(l.scene);
      load.draw = std::move(l.draw);
      load.start = l.start;
      load.plot = l.plot;
    } else {
      load.status = 1;
    }
    // The release store makes everything written above visible to a thread that reads done with
    // acquire, so this thread must not touch load afterwards. It is set after a failed load too.
    load.done.store(true, std::memory_order_release);
  });
  scenevu::WindowSettings window;
  // Pictures saved from the window (key s) go to surfgram.png, ... here.
  window.scene_path = "surfgram";
  window.width = job.width;
  window.height = job.height;
  int status = scenevu::kWindowUnavailable;
  try {
    status = scenevu::run_window(window, load);
  } catch (...) {
    // The loader uses this function's locals, so it must finish before they are destroyed.
    loader.join();
    throw;
  }
  // Closing the window early does not cut the load short; the call returns when the loader is
  // done.
  loader.join();
  if (!loaded.ok()) return loaded;
  if (status == scenevu::kWindowUnavailable)
    return os_error("cannot open a window (" + scenevu::window_error() + ")");
  // An interrupt that came while the window was open is reported here, after it has closed.
  if (stop()) return interrupted();
  return {};
}

}  // namespace surfgram_python
