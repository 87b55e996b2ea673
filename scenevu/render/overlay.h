// Text over the picture (overlay.cpp): the help, short notes and the load's
// progress, in light strokes of the text font on a dark panel, so that they
// are readable on any background. Drawn into the bound framebuffer after the
// scene; with nothing to show it makes no GL call at all.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace scenevu {

enum class OverlayPlace { kTopLeft, kBottomLeft, kBottomRight, kCentre };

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

}  // namespace scenevu
