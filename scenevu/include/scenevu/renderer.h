// The renderer (renderer.cpp), shared by the off-screen and window paths.
// Needs a current OpenGL 3.3 core context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "scenevu/draw_list.h"
#include "scenevu/image.h"
#include "scenevu/scene.h"
#include "scenevu/view.h"

namespace scenevu {

struct GpuScene;
struct Renderer {
  std::unique_ptr<GpuScene> gpu;
  Renderer();
  ~Renderer();
  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;
};

struct RenderSettings {
  // The quads of the scene lit by the light of appearance.h (their normals
  // are computed first); false: every quad in exactly its colour.
  bool shaded = true;
  // Coarse copies for reduced frames are made (a picture drawn once needs
  // none).
  bool reduced_frames = true;
  // Grids whose cells are smaller than the pixels are drawn from levels of
  // detail (scenevu/model/grid_pyramid.h); false: every cell, always.
  bool grid_detail_levels = true;
  // A picture drawn once: when set, the view (kept by the caller until
  // renderer_create returns) and size of the only full frame to be drawn,
  // and only what it draws goes up: a grid it draws from a level of detail
  // has neither its quads nor the finer levels on the GPU (nor its mesh's
  // lines where the level draws them as a tint, or where they are drawn on
  // the grid's faces drawn in full), nor the coarser levels unless
  // reduced_frames is set, and its quads no normals when they are all the
  // scene's (the level's normals come from the lattice). With
  // reduced_frames, reduced frames of the same view still work.
  const View* frame = nullptr;
  int frame_width = 0, frame_height = 0;
};

// Frames of a large scene while the view moves are drawn reduced: every run
// of at least kReducedQuadRun quads as a coarse copy of it (reduce_quads,
// built at upload), every run of at least kReducedLineRun lines left out.
// A scene of fewer than kReducedDrawLimit records in all is always drawn in
// full.
enum class FrameKind { kFull, kReduced };
inline constexpr std::size_t kReducedDrawLimit = 100000;
inline constexpr std::uint32_t kReducedQuadRun = 20000;
inline constexpr std::uint32_t kReducedLineRun = 20000;
// The cells on each side of the box of a coarse copy, fewer (down to
// kReducedMinCells) while the copy has more than kReducedQuadBudget records.
inline constexpr int kReducedCells = 80;
inline constexpr int kReducedMinCells = 16;
inline constexpr std::size_t kReducedQuadBudget = 100000;

// Compiles the shaders and moves the scene's records to GPU buffers; the
// scene's and the draw list's record pages are released as they are copied.
bool renderer_create(Renderer& renderer, Scene& scene, DrawList& draw, std::string& error,
                     const RenderSettings& settings = {});
// True when the scene has a reduced drawing (FrameKind::kReduced differs
// from the full frame).
bool renderer_can_reduce(const Renderer& renderer);
// Draws the view into the bound framebuffer of width x height pixels.
void renderer_draw(const Renderer& renderer, const View& view, int width, int height,
                   FrameKind kind = FrameKind::kFull);
// Draws multisampled into an off-screen framebuffer and reads the picture
// back.
bool renderer_capture(Renderer& renderer, const View& view, int width, int height, int samples, Image& image,
                      std::string& error, FrameKind kind = FrameKind::kFull);
// The same picture into the window's framebuffer; image, when not null,
// receives it too.
bool renderer_present(Renderer& renderer, const View& view, int width, int height, int samples, Image* image,
                      std::string& error, FrameKind kind = FrameKind::kFull);

// A frame drawn in parts, so that a window can answer input between them:
// the draws of records [first, first + count) of the frame, counted in the
// order in which the whole frame draws them. The parts of one frame, drawn
// one after the other with nothing else drawn by the renderer between them,
// make the same picture as the frame drawn at once.
struct FramePart {
  std::uint64_t first = 0;
  std::uint64_t count = UINT64_MAX;
};
// Draws a part of the frame into the multisampled target (the part that
// starts the frame clears it). complete: the part reached the frame's end;
// the picture is then resolved, for renderer_copy_picture.
bool renderer_draw_part(Renderer& renderer, const View& view, int width, int height, int samples, FrameKind kind,
                        FramePart part, bool& complete, std::string& error);
// Copies the last picture resolved (by renderer_present, renderer_capture or
// the last part of a frame) into the framebuffer (0: the window's), at its
// lower left corner.
void renderer_copy_picture(const Renderer& renderer, unsigned framebuffer);
// That picture, rows top first.
void renderer_read_picture(const Renderer& renderer, Image& image);

void renderer_destroy(Renderer& renderer);

}  // namespace scenevu
