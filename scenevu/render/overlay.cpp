// Panels of text over the window's picture: the help, the notes that confirm
// a key, and the load's progress. Each panel is a dark translucent box with
// lines of the text font in light strokes on it, laid out in pixels from a
// corner of the window (or its centre). The strokes are rectangles a little
// wider than the line, whose edges fade over one pixel, so the letters are
// smooth without multisampling. The vertices are built on the CPU, and only
// again when the panels or the window size change.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scenevu/render/gl_program.h"
#include "scenevu/render/overlay.h"
#include "scenevu/stroke_font.h"

namespace scenevu {

namespace {

// x, y in pixels from the top left; across: the distance from the stroke's
// middle in pixels; half: the stroke's half width (large for filled boxes).
struct OverlayVertex {
  float x, y, across, half;
  std::uint32_t color;
};

const char* kOverlayVertex = R"(#version 330 core
uniform vec2 u_viewport;
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_color;
out float v_across;
flat out float v_half;
out vec4 v_color;
void main() {
  gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
  v_across = a_pos.z;
  v_half = a_pos.w;
  v_color = a_color;
}
)";

const char* kOverlayFragment = R"(#version 330 core
in float v_across;
flat in float v_half;
in vec4 v_color;
out vec4 o_color;
void main() {
  float cover = clamp(v_half + 0.5 - abs(v_across), 0.0, 1.0);
  o_color = vec4(v_color.rgb, v_color.a * cover);
}
)";

constexpr std::uint32_t kPanelColor = 0xc0201c1cu;  // dark, three quarters opaque
constexpr std::uint32_t kTextColor = 0xfff5f5f5u;
constexpr std::uint32_t kBarColor = 0xff40b0ffu;
constexpr float kFill = 1e6f;  // the half width of a filled box

void box(std::vector<OverlayVertex>& v, float x0, float y0, float x1, float y1, std::uint32_t color) {
  const OverlayVertex a{x0, y0, 0, kFill, color}, b{x1, y0, 0, kFill, color}, c{x1, y1, 0, kFill, color},
      d{x0, y1, 0, kFill, color};
  v.insert(v.end(), {a, b, c, a, c, d});
}

// A stroke from (ax, ay) to (bx, by), half pixels wide, with square ends.
void stroke(std::vector<OverlayVertex>& v, float ax, float ay, float bx, float by, float half,
            std::uint32_t color) {
  float dx = bx - ax, dy = by - ay;
  float len = std::hypot(dx, dy);
  if (len < 1e-4f) {
    dx = 1;
    dy = 0;
  } else {
    dx /= len;
    dy /= len;
  }
  // Widened by a pixel on each side for the fading edge.
  float w = half + 1;
  float nx = -dy * w, ny = dx * w;
  float ex = dx * half, ey = dy * half;
  const OverlayVertex p0{ax - ex + nx, ay - ey + ny, w, half, color},
      p1{ax - ex - nx, ay - ey - ny, -w, half, color}, p2{bx + ex - nx, by + ey - ny, -w, half, color},
      p3{bx + ex + nx, by + ey + ny, w, half, color};
  v.insert(v.end(), {p0, p1, p2, p0, p2, p3});
}

// The panels' vertices for a window of width x height pixels.
void build(const std::vector<OverlayPanel>& panels, int width, int height, std::vector<OverlayVertex>& v) {
  v.clear();
  const StrokeFont* font = text_font();
  // A character cell of 8 to 12 pixels, growing with the window.
  const float cell = std::clamp(static_cast<float>(std::min(width, height * 5 / 4)) / 110.0f, 8.0f, 12.0f);
  const float scale = cell / kCharAdvance;
  const float line_height = cell * 1.9f, pad = cell, margin = cell;
  const float half = std::max(0.55f, cell / 14.0f);
  std::vector<float> strokes;
  for (const OverlayPanel& p : panels) {
    std::size_t columns = 0;
    for (const std::string& line : p.lines) columns = std::max(columns, line.size());
    const bool bar = p.bar >= 0;
    float w = static_cast<float>(columns) * cell + 2 * pad;
    if (bar) w = std::max(w, 24 * cell + 2 * pad);
    float h = static_cast<float>(p.lines.size()) * line_height + 2 * pad - (line_height - cell * 1.4f);
    if (bar) h += line_height;
    // Top left: under the band of a plot's title, which stands centred at
    // the top of the foreground frame.
    float x0 = margin, y0 = std::max(margin, std::round(0.075f * static_cast<float>(width)));
    if (p.place == OverlayPlace::kBottomLeft || p.place == OverlayPlace::kBottomRight)
      y0 = static_cast<float>(height) - margin - h;
    if (p.place == OverlayPlace::kBottomRight) x0 = static_cast<float>(width) - margin - w;
    if (p.place == OverlayPlace::kCentre) {
      x0 = std::round((static_cast<float>(width) - w) / 2);
      y0 = std::round((static_cast<float>(height) - h) / 2);
    }
    box(v, x0, y0, x0 + w, y0 + h, kPanelColor);
    float baseline = y0 + pad + cell * 1.4f;
    for (const std::string& line : p.lines) {
      if (font) {
        strokes.clear();
        layout_text(*font, line, scale, strokes);
        // The layout's y runs up from the baseline; the window's down.
        for (std::size_t i = 0; i + 3 < strokes.size(); i += 4)
          stroke(v, x0 + pad + strokes[i], baseline - strokes[i + 1], x0 + pad + strokes[i + 2],
                 baseline - strokes[i + 3], half, kTextColor);
      }
      baseline += line_height;
    }
    if (bar) {
      float bx0 = x0 + pad, bx1 = x0 + w - pad, by0 = baseline - cell * 1.2f, by1 = by0 + cell;
      float f = static_cast<float>(std::min(p.bar, 1.0));
      box(v, bx0, by0, bx1, by1, 0xff505050u);
      box(v, bx0, by0, bx0 + (bx1 - bx0) * f, by1, kBarColor);
    }
  }
}

}  // namespace

struct OverlayGpu {
  GLuint program = 0, vao = 0, buffer = 0;
  GLint viewport = -1;
  std::vector<OverlayVertex> vertices;
  // What the buffer holds: a digest of the panels and the size they were
  // laid out for.
  std::string drawn;
};

Overlay::Overlay() = default;
Overlay::~Overlay() = default;

namespace {

// The panels and the size as one string: equal strings, equal vertices.
std::string digest(const std::vector<OverlayPanel>& panels, int width, int height) {
  std::string d = std::to_string(width) + "x" + std::to_string(height);
  for (const OverlayPanel& p : panels) {
    char bar[32];
    std::snprintf(bar, sizeof bar, "|%d|%.4f|", static_cast<int>(p.place), p.bar);
    d += bar;
    for (const std::string& line : p.lines) {
      d += line;
      d += '\n';
    }
  }
  return d;
}

}  // namespace

bool overlay_create(Overlay& overlay, std::string& error) {
  overlay.gpu = std::make_unique<OverlayGpu>();
  OverlayGpu& g = *overlay.gpu;
  g.program = link_program(kOverlayVertex, kOverlayFragment, error);
  if (!g.program) {
    error = "overlay: " + error;
    return false;
  }
  g.viewport = glGetUniformLocation(g.program, "u_viewport");
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), nullptr);
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                        reinterpret_cast<const void*>(offsetof(OverlayVertex, color)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  return true;
}

void overlay_draw(Overlay& overlay, const std::vector<OverlayPanel>& panels, int width, int height) {
  if (panels.empty() || !overlay.gpu || width <= 0 || height <= 0) return;
  OverlayGpu& g = *overlay.gpu;
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
  std::string d = digest(panels, width, height);
  if (d != g.drawn) {
    build(panels, width, height, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(OverlayVertex)),
                 g.vertices.data(), GL_DYNAMIC_DRAW);
    g.drawn = std::move(d);
  }
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(g.program);
  glUniform2f(g.viewport, static_cast<float>(width), static_cast<float>(height));
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.vertices.size()));
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void overlay_destroy(Overlay& overlay) {
  if (!overlay.gpu) return;
  OverlayGpu& g = *overlay.gpu;
  if (g.buffer) glDeleteBuffers(1, &g.buffer);
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.program) glDeleteProgram(g.program);
  overlay.gpu.reset();
}

}  // namespace scenevu
