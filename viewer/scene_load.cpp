// The load of the scene to show: the file is parsed (on every core), its
// texts laid out and its instances expanded; then the start view and the
// plot's box are taken. For a window all of it runs on a thread of its own,
// so that the window can open at once. Every failure is printed here, as
// one line on standard error.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>

#include "common/file_start.h"
#include "scenevu/bounds.h"
#include "scenevu/clock.h"
#include "scenevu/draw_list.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/stroke_font.h"
#include "scenevu/text_layout.h"
#include "scenevu/view.h"
#include "scenevu/window.h"
#include "viewer/exports.h"
#include "viewer/not_a_scene.h"
#include "viewer/options.h"
#include "viewer/run.h"
#include "viewer/scene_load.h"

namespace scenevu {

namespace {

// How many times over a scene may cover its picture: the faces, lines and
// text strokes drawn, each with its area on the screen. The largest plot of
// surfgram on noisy data, whose faces stand on edge, covers its picture
// about 400 times over; a translucent face over the whole picture costs the
// software renderer about 0.1 ms, so such faces cannot take more than a few
// seconds.
constexpr double kMaxCoverage = 20000;

// Records from which the coverage and the plot's box are taken at the same
// time (a thread's start costs about as much as a pass over a few thousand).
constexpr std::size_t kTogether = std::size_t(1) << 17;

// The area a drawing covers, in pictures: each primitive's area on the
// screen, at most that of the part of its bounding box on the picture, and
// the whole picture for one that reaches behind the eye.
class Coverage {
 public:
  Coverage(const View& view, int width, int height)
      : view_(view), width_(static_cast<float>(width)), height_(static_cast<float>(height)) {
    view_axes(view, right_, up_);
  }
  // Part part of parts: the records in every parts-th block of each batch.
  double pictures(const Scene& scene, const DrawList& draw, unsigned part, unsigned parts) {
    for (const Batch& whole : draw.batches) {
      set_model(whole.layer, whole.model);
      for (std::uint32_t block = part * kBlock;; block += parts * kBlock) {
        bool any = false;
        Batch b = whole;
        for (Range& r : b.records) {
          r.begin = r.end - r.begin > block ? r.begin + block : r.end;
          r.end = r.end - r.begin > kBlock ? r.begin + kBlock : r.end;
          any = any || !r.empty();
        }
        if (!any) break;
        add_batch(scene, b);
      }
    }
    if (part == 0) add_solids(draw);
    return area_ / (static_cast<double>(width_) * height_);
  }

 private:
  static constexpr std::uint32_t kBlock = 1 << 16;

  void add_batch(const Scene& scene, const Batch& b) {
    for (std::uint32_t i = b.records[kQuadRecords].begin; i < b.records[kQuadRecords].end; ++i) {
      const Corner* c = scene.quads[i].corner;
      add_face({Vec3{c[0].x, c[0].y, c[0].z},
                {c[1].x, c[1].y, c[1].z},
                {c[2].x, c[2].y, c[2].z},
                {c[3].x, c[3].y, c[3].z}});
    }
    for (RecordKind kind : {kLineRecords, kThinLineRecords}) {
      const PagedArray<LineRecord>& lines = kind == kLineRecords ? scene.lines : scene.thin_lines;
      for (std::uint32_t i = b.records[kind].begin; i < b.records[kind].end; ++i) {
        const LineRecord& l = lines[i];
        add_line({l.ax, l.ay, l.az}, {l.bx, l.by, l.bz}, l.thick);
      }
    }
    for (std::uint32_t i = b.records[kStrokeRecords].begin; i < b.records[kStrokeRecords].end; ++i) {
      const StrokeRecord& t = scene.strokes[i];
      const Vec3 anchor{t.ax, t.ay, t.az};
      const Vec3 right = b.layer == kBackLayer ? right_ : Vec3{1, 0, 0};
      const Vec3 up = b.layer == kBackLayer ? up_ : Vec3{0, 1, 0};
      add_line(anchor + right * t.x1 + up * t.y1, anchor + right * t.x2 + up * t.y2, t.thick);
    }
  }
  void add_solids(const DrawList& draw) {
    for (const SolidGroup& g : draw.solid_groups) {
      // The box around the unit solid: a box of side 1, a cylinder of radius 1.
      const float r = g.nslices == 0 ? 0.5f : 1.0f;
      set_model(g.layer, nullptr);
      for (std::size_t i = 0; i < g.solids.size(); ++i) {
        const SolidRecord& s = g.solids[i];
        std::array<Vec3, 8> corners;
        for (int k = 0; k < 8; ++k)
          corners[k] = affine_apply(s.row, Vec3{k & 1 ? r : -r, k & 2 ? r : -r, k & 4 ? r : -r});
        add_box(corners);
      }
    }
  }
  void set_model(int layer, const float (*model)[4]) {
    Mat4 projection = layer == kBackLayer
                          ? view_projection(view_, static_cast<int>(width_), static_cast<int>(height_))
                          : frame_projection(static_cast<int>(width_), static_cast<int>(height_));
    Mat4 m{};
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 4; ++c) m.m[4 * c + row] = model ? model[row][c] : (row == c ? 1.0f : 0.0f);
    m.m[15] = 1;
    to_clip_ = multiply(projection, m);
  }
  // The point on the screen in pixels; false behind the eye.
  bool project(Vec3 v, float& x, float& y) const {
    const float* m = to_clip_.m;
    const float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    if (!(w > 1e-6f)) return false;
    x = ((m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12]) / w * 0.5f + 0.5f) * width_;
    y = (0.5f - (m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13]) / w * 0.5f) * height_;
    return std::isfinite(x) && std::isfinite(y);
  }
  // The part of the box from (lo_x, lo_y) to (hi_x, hi_y) on the picture.
  double on_picture(float lo_x, float lo_y, float hi_x, float hi_y) const {
    const double w = std::min(hi_x, width_) - std::max(lo_x, 0.0f),
                 h = std::min(hi_y, height_) - std::max(lo_y, 0.0f);
    return w > 0 && h > 0 ? w * h : 0.0;
  }
  template <std::size_t N>
  void add_points(const std::array<Vec3, N>& points, bool polygon) {
    float x[N], y[N];
    for (std::size_t k = 0; k < N; ++k)
      if (!project(points[k], x[k], y[k])) {
        area_ += static_cast<double>(width_) * height_;
        return;
      }
    const float lo_x = *std::min_element(x, x + N), hi_x = *std::max_element(x, x + N);
    const float lo_y = *std::min_element(y, y + N), hi_y = *std::max_element(y, y + N);
    double box = on_picture(lo_x, lo_y, hi_x, hi_y);
    if (polygon) {
      double twice = 0;
      for (std::size_t k = 0; k < N; ++k) {
        const std::size_t n = (k + 1) % N;
        twice += static_cast<double>(x[k]) * y[n] - static_cast<double>(x[n]) * y[k];
      }
      box = std::min(box, std::fabs(twice) / 2);
    }
    area_ += box;
  }
  void add_face(const std::array<Vec3, 4>& corners) { add_points(corners, true); }
  void add_box(const std::array<Vec3, 8>& corners) { add_points(corners, false); }
  // A segment of thick pixels at the default width, with its square caps.
  void add_line(Vec3 a, Vec3 b, float thick) {
    float ax, ay, bx, by;
    if (!project(a, ax, ay) || !project(b, bx, by)) {
      area_ += static_cast<double>(width_) * height_;
      return;
    }
    const float w = std::max(1.0f, thick * width_ / 1000.0f), half = w / 2;
    const double box = on_picture(std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half,
                                  std::max(ay, by) + half);
    area_ += std::min(box, (std::hypot(static_cast<double>(bx - ax), static_cast<double>(by - ay)) + w) * w);
  }

  const View& view_;
  float width_, height_;
  Vec3 right_, up_;
  Mat4 to_clip_{};
  double area_ = 0;
};

// How many times over the scene covers its picture in view, in parts on
// several cores (a pass over every placed record).
double picture_coverage(const Scene& scene, const DrawList& draw, const View& view, int width, int height) {
  const unsigned parts = std::min(usable_cores(), 8u);
  std::vector<double> pictures(parts, 0);
  run_parallel(parts, [&](unsigned part) {
    pictures[part] = Coverage(view, width, height).pictures(scene, draw, part, parts);
  });
  double sum = 0;
  for (double p : pictures) sum += p;
  return sum;
}

void warn(const ViewerSettings& s, const Scene& scene) {
  std::string skipped = describe_skips(scene.skipped);
  if (!skipped.empty()) {
    if (scene.skipped.undefined_instances > 0)
      skipped += " (first: \"" + std::string(type_name(scene, scene.skipped.first_undefined_type)) +
                 "\" at line " + std::to_string(scene.skipped.first_undefined_line) + ")";
    std::fprintf(stderr, "scenevu: %s: warning: %s\n", s.scene_path.c_str(), skipped.c_str());
  }
  if (scene.font_missing)
    std::fprintf(stderr,
                 "scenevu: warning: cannot read the Hershey font %s (install the package "
                 "hershey-fonts-data, or set SCENEVU_FONT_DIR to the folder that holds it); "
                 "texts are not drawn\n",
                 text_font_path().c_str());
}

}  // namespace

int parse_for_viewing(const ViewerSettings& s, SceneLoad& load) {
  auto begin = std::chrono::steady_clock::now();
  Scene& scene = load.scene;
  LoadError error;
  LoadOptions options;
  options.progress = &load.progress;
  if (!load_scene_file(s.scene_path, scene, error, options)) {
    if (std::string known = known_kind_message(surfgram::read_file_start(s.scene_path)); !known.empty())
      return fail(s.scene_path, 0, known);
    return fail(s.scene_path, error.line, error.message);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (s.timing)
    std::fprintf(stderr, "scenevu: parsed %.1f MB in %.3f s (%.0f MB/s on %u cores)\n",
                 static_cast<double>(scene.bytes) / 1e6, seconds, static_cast<double>(scene.bytes) / 1e6 / seconds,
                 usable_cores());
  return 0;
}

int prepare_for_viewing(const ViewerSettings& s, SceneLoad& load) {
  Scene& scene = load.scene;
  // Elements with bad numbers are scene elements found, though skipped.
  if (scene_is_empty(scene) && scene.skipped.bad_elements == 0)
    return fail(s.scene_path, 0, not_a_scene_message(s.scene_path));
  LoadError error;
  // What the instances and texts expand to is counted before any of it is made.
  if (!check_expansion(scene, error, text_record_counts(scene)))
    return fail(s.scene_path, error.line, error.message);
  layout_texts(scene);
  if (!resolve_scene(scene, load.draw, error)) return fail(s.scene_path, error.line, error.message);
  // The instances and types are expanded now; only the records are drawn.
  scene.instances.clear();
  View view = view_from_camera(scene.camera);
  if (s.view_given) {
    view.azimuth = s.azimuth;
    view.elevation = std::max(-kMaxElevation, std::min(kMaxElevation, s.elevation));
    if (s.view_distance > 0) set_distance(view, s.view_distance);
    if (s.view_target_given)
      view.target = {static_cast<float>(s.view_target[0]), static_cast<float>(s.view_target[1]),
                     static_cast<float>(s.view_target[2])};
  }
  // Only a picture is drawn pixel by pixel; a model (glTF) is not.
  bool picture = !any_export(s) || s.png_given;
  for (std::size_t k = 0; k < exports().size(); ++k)
    if (!export_path(s, k).empty() && exports()[k].pixels) picture = true;
  // The coverage and the plot's box, each a pass over every record: a large
  // scene's at the same time.
  const std::size_t records = scene.quads.size() + scene.lines.size() + scene.thin_lines.size() +
                              scene.strokes.size();
  const unsigned passes = records >= kTogether ? 2 : 1;
  double coverage = 0;
  Bounds plot;
  run_parallel(passes, [&](unsigned pass) {
    if (pass == 0 && picture && !s.bench_load)
      coverage = picture_coverage(scene, load.draw, view, s.width, s.height);
    if (pass == passes - 1 && !s.bench_load) plot = scene_bounds(scene, load.draw);
  });
  if (coverage > kMaxCoverage)
    return fail(s.scene_path, 0,
                "the scene covers its picture more than " + std::to_string(static_cast<int>(kMaxCoverage)) +
                    " times over (its faces and lines, each with its area on the screen); too much to draw");
  warn(s, scene);
  load.start = view;
  load.plot = plot;
  if (s.timing) std::fprintf(stderr, "scenevu: loaded %.3f s after start\n", seconds_since_start());
  return 0;
}

void load_for_viewing(const ViewerSettings& s, SceneLoad& load) {
  try {
    load.status = parse_for_viewing(s, load);
    if (load.status == 0) load.status = prepare_for_viewing(s, load);
  } catch (const std::bad_alloc&) {
    load.status = fail(s.scene_path, 0, "out of memory while loading the scene");
  }
  load.done.store(true, std::memory_order_release);
}

}  // namespace scenevu
