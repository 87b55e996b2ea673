// Off-screen context (offscreen.cpp): EGL on Mesa's surfaceless platform.
#pragma once

#include <string>

namespace scenevu {

struct OffscreenContext {
  void* display = nullptr;
  void* context = nullptr;
};
bool offscreen_create(OffscreenContext& context, std::string& error);
void offscreen_destroy(OffscreenContext& context);

}  // namespace scenevu
