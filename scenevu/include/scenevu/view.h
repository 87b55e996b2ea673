// The orbit view and its projections (camera.cpp).
#pragma once

#include <string>

#include "scenevu/bounds.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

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
// The view as the value of --view that the command line takes back:
// "AZ,EL,DISTANCE,X,Y,Z", the angles in degrees, the distance from the point
// of interest X,Y,Z.
std::string view_value(const View& view);
// "--view VALUE" of the view.
std::string view_argument(const View& view);
// The distance set, near and far following as they do when zooming.
void set_distance(View& view, double distance);

// The picture shape (width over height) the camera of a scene file frames
// its plot for: surfgram's window of 1000 by 800 pixels.
inline constexpr double kFramedAspect = 1.25;
// The view for a picture narrower than kFramedAspect: moved back along its
// direction, when it must, until the plot's whole box stands inside the
// picture with a margin for its labels. Wider pictures, an empty plot: the
// view as it is, the file's framing.
View fitted_view(const View& view, const Bounds& plot, int width, int height);

}  // namespace scenevu
