// The off-screen OpenGL context: EGL on Mesa's surfaceless platform, which
// needs no display server and no GPU (llvmpipe renders in software). The
// picture itself is drawn into a framebuffer object by renderer_capture.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

#include "scenevu/offscreen.h"

namespace scenevu {

namespace {

std::string egl_error(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return buf;
}

EGLDisplay surfaceless_display() {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
  auto get_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return EGL_NO_DISPLAY;
  return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

bool offscreen_create(OffscreenContext& out, std::string& error) {
  EGLDisplay display = surfaceless_display();
  if (display == EGL_NO_DISPLAY) {
    error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); install Mesa's libegl-mesa0";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error = egl_error("eglInitialize");
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = egl_error("eglBindAPI(OpenGL)");
    eglTerminate(display);
    return false;
  }
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &configs)) configs = 0;
  const EGLint context_attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // Without a config the context still works through EGL_KHR_no_config_context.
  EGLContext context =
      eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) {
    error = egl_error("eglCreateContext(OpenGL 3.3 core)");
    eglTerminate(display);
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    error = egl_error("eglMakeCurrent");
    eglDestroyContext(display, context);
    eglTerminate(display);
    return false;
  }
  out.display = display;
  out.context = context;
  return true;
}

void offscreen_destroy(OffscreenContext& c) {
  if (!c.display) return;
  eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(c.display, c.context);
  // No eglTerminate: it unloads Mesa's driver, whose static data still
  // points at a few of its own blocks, which then look leaked to leak
  // checkers. The process ends right after anyway.
  eglReleaseThread();
  c = OffscreenContext{};
}

}  // namespace scenevu
