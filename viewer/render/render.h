// Drawing a scene: the orbit view and its projections, the GL renderer
// shared by the off-screen and window paths, the off-screen EGL context, the
// GLFW window and PNG files. Data flows
//   scene records and draw batches -> renderer (GL buffers, one draw per batch)
//              -> offscreen (EGL + PNG) or window (GLFW).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// Solids as faces, and their light (solid_mesh.cpp): the renderer's box
// table and the exports are made from them.

// The unit mesh of a box (nslices 0: [-0.5, 0.5]^3) or of a cylinder of
// nslices (radius 1, y from -0.5 to 0.5), face by face: every face is a fan
// of its corners, counter-clockwise seen from outside, and lit as one.
struct SolidMesh {
  std::vector<Vec3> corners;
  std::vector<std::uint32_t> face_begin;  // into corners, one more than faces
};
SolidMesh solid_mesh(int nslices);

// The direction the fixed light of solids comes from (unit length).
Vec3 solid_light();
// The brightness of a face of a solid whose outward normal is n (unit
// length): the light with an ambient part, so that no face is black.
float solid_face_shade(Vec3 n);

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

// Compiles the shaders and moves the scene's records to GPU buffers; the
// scene's and the draw list's record pages are released as they are copied.
bool renderer_create(Renderer& renderer, Scene& scene, DrawList& draw, std::string& error);
// Draws the view into the bound framebuffer of width x height pixels.
void renderer_draw(const Renderer& renderer, const View& view, int width, int height);
// Draws multisampled into an off-screen framebuffer and reads the picture
// back.
bool renderer_capture(Renderer& renderer, const View& view, int width, int height, int samples,
                      Image& image, std::string& error);
// The same picture into the window's framebuffer; image, when not null,
// receives it too.
bool renderer_present(Renderer& renderer, const View& view, int width, int height, int samples,
                      Image* image, std::string& error);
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
// Window (window.cpp): GLFW.

// What the window needs of the command line.
struct WindowSettings {
  std::string scene_path;  // named in the title; pictures are saved beside it
  int width = 1000, height = 800;
  int samples = 4;
  bool timing = false;  // time to the first frame and of each frame on stderr
};

// Returned by run_window when no window can be opened (no display server,
// no OpenGL 3.3 through it); window_error() then says why.
inline constexpr int kWindowUnavailable = -1;
// Opens the window on the view start (the file's camera, turned by --view)
// and runs until it is closed; returns the exit status.
int run_window(const WindowSettings& settings, Scene& scene, DrawList& draw, const View& start);
std::string window_error();

// data.scn -> data.png; other names get .png appended. With index > 0:
// data-1.png, data-2.png ...
std::string png_path_beside(const std::string& scene_path, int index = 0);

// Seconds since the program started.
double seconds_since_start();

}  // namespace scenevu
