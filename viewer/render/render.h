// Drawing a scene: the orbit view and its projections, the GL renderer
// shared by the off-screen and window paths, the off-screen EGL context, the
// GLFW window and PNG files. Data flows
//   scene records and draw batches -> renderer (GL buffers, one draw per batch)
//              -> offscreen (EGL + PNG) or window (GLFW).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/render/appearance.h"
#include "viewer/scene/scene.h"

namespace scenevu {

// ---------------------------------------------------------------------------
// The view (camera.cpp).

// Column-major 4x4, as GL takes it.
struct Mat4 {
  float m[16];
};
Mat4 multiply(const Mat4& a, const Mat4& b);

// An orbit view: a point of interest, the eye's direction from it as azimuth
// (from +z toward +x) and elevation (above the x-z plane), and a distance.
struct View {
  Vec3 target;
  double azimuth = 0, elevation = 0;  // degrees
  double distance = 1;
  float fov = 45;
  float near_plane = 10, far_plane = 1000;
};

inline constexpr double kMaxElevation = 89.5;

View view_from_camera(const Camera& camera);
Vec3 view_eye(const View& view);
// The camera's right and up vectors in the world.
void view_axes(const View& view, Vec3& right, Vec3& up);
Mat4 view_projection(const View& view, int width, int height);
// The foreground frame: x 0 to 100 across the window, y up in the same units
// with the top edge at kFrameTop.
inline constexpr float kFrameTop = 4.0f;
Mat4 frame_projection(int width, int height);

void orbit(View& view, double d_azimuth, double d_elevation);
void zoom(View& view, double factor);  // distance times factor; near and far follow
// Moves the target by dx, dy pixels of a viewport height_px high.
void pan(View& view, double dx, double dy, int height_px);
// zoom within the distances that keep the plot in sight: the eye stays out
// of the plot's box, and the plot no smaller than about a tenth of the
// window. A view already beyond a limit may move back toward it, not further.
void zoom_within(View& view, double factor, const Bounds& plot);
// pan that keeps the target within the plot's box widened by half its size
// on each side, so that the plot stays in sight: a move that would take the
// target further out along an axis leaves that coordinate as it was.
void pan_within(View& view, double dx, double dy, int height_px, const Bounds& plot);
// "--view AZ,EL" of the view, as the command line takes it back.
std::string view_argument(const View& view);

// ---------------------------------------------------------------------------
// Solids as faces (solid_mesh.cpp): the renderer's box table and the
// exports are made from them; their light is in appearance.h.

// The unit mesh of a box (nslices 0: [-0.5, 0.5]^3) or of a cylinder of
// nslices (radius 1, y from -0.5 to 0.5), face by face: every face is a fan
// of its corners, counter-clockwise seen from outside, and lit as one.
struct SolidMesh {
  std::vector<Vec3> corners;
  std::vector<std::uint32_t> face_begin;  // into corners, one more than faces
};
SolidMesh solid_mesh(int nslices);
// The 36 corners of the unit box in GLSL, const vec3 kBox[36]: each face of
// solid_mesh(0) as two counter-clockwise triangles seen from outside, for
// the solid vertex shaders of the renderer and of the web page.
std::string box_table_glsl();

// ---------------------------------------------------------------------------
// Pictures (png_writer.cpp).

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first
};

bool write_png(const std::string& path, const Image& image, std::string& error);
bool read_png(const std::string& path, Image& image, std::string& error);

// ---------------------------------------------------------------------------
// The renderer (renderer.cpp), shared by the off-screen and window paths.
// Needs a current OpenGL 3.3 core context.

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

// The coarse copy of quads [range): vertex clustering on a grid of cells
// along the longest side of their bounding box, the two sides of the surface
// apart; triangles as quad records whose corner 3 repeats corner 2, in the
// mean colour of their clusters, with the clusters' normals packed. Where
// the clusters promise more than about budget triangles (a noisy surface
// folds through many cubes), the cells are made coarser, down to min_cells.
// Reads only the records' positions and colours.
PagedArray<QuadRecord> reduce_quads(const PagedArray<QuadRecord>& quads, Range range, int cells,
                                    std::size_t budget = SIZE_MAX, int min_cells = 1);
void renderer_destroy(Renderer& renderer);

// ---------------------------------------------------------------------------
// Off-screen context (offscreen.cpp): EGL on Mesa's surfaceless platform.

struct OffscreenContext {
  void* display = nullptr;
  void* context = nullptr;
};
bool offscreen_create(OffscreenContext& context, std::string& error);
void offscreen_destroy(OffscreenContext& context);

// ---------------------------------------------------------------------------
// Text over the picture (overlay.cpp): the help, short notes and the load's
// progress, in light strokes of the text font on a dark panel, so that they
// are readable on any background. Drawn into the bound framebuffer after the
// scene; with nothing to show it makes no GL call at all.

enum class OverlayPlace { kTopLeft, kBottomLeft, kCentre };

struct OverlayPanel {
  OverlayPlace place = OverlayPlace::kTopLeft;
  std::vector<std::string> lines;
  double bar = -1;  // a progress bar under the lines, 0 to 1; below 0: none
};

struct OverlayGpu;
struct Overlay {
  std::unique_ptr<OverlayGpu> gpu;
  Overlay();
  ~Overlay();
};

// Needs a current OpenGL 3.3 core context, as the renderer.
bool overlay_create(Overlay& overlay, std::string& error);
void overlay_draw(Overlay& overlay, const std::vector<OverlayPanel>& panels, int width, int height);
void overlay_destroy(Overlay& overlay);

// ---------------------------------------------------------------------------
// Window (window.cpp): GLFW.

// What the window needs of the command line.
struct WindowSettings {
  std::string scene_path;  // named in the title; pictures are saved beside it
  int width = 1000, height = 800;
  int samples = 4;
  bool timing = false;  // time to the first frame and of each frame on stderr
  RenderSettings render;
};

// A scene that another thread loads while the window shows how far it has
// come. The loading thread fills everything and sets done last.
struct SceneLoad {
  LoadProgress progress;
  std::atomic<bool> done{false};
  int status = 0;  // not 0: the load failed and its message is printed
  Scene scene;
  DrawList draw;
  View start;   // the file's camera, turned by --view
  Bounds plot;  // scene_bounds, for the limits of zooming
};

// Returned by run_window when no window can be opened (no display server,
// no OpenGL 3.3 through it); window_error() then says why.
inline constexpr int kWindowUnavailable = -1;
// Opens the window at once, shows the progress of the load until it is done,
// then the scene from its start view, until the window is closed. Returns
// the exit status: the load's when it failed. Closed before the load ended,
// it returns 0 with load.done still false.
int run_window(const WindowSettings& settings, SceneLoad& load);
std::string window_error();

// data.scn -> data.png; other names get .png appended. With index > 0:
// data-1.png, data-2.png ...
std::string png_path_beside(const std::string& scene_path, int index = 0);
// A file's name without its folder: data.scn for dir/data.scn.
std::string base_name(const std::string& path);

// Seconds since the program started.
double seconds_since_start();

}  // namespace scenevu
