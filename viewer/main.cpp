// scenevu: the command line into settings, then the run.

#include <cstdio>
#include <new>

#include "viewer/options.h"
#include "viewer/run.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only. At exit the leak checker walks every thread's
// dynamic TLS, which the GL driver's libraries use; with GCC 12's runtime on
// glibc 2.36 it now and then reads a stale slot there and dies ("Tracer
// caught signal 11"). Without the interception of __tls_get_addr it skips
// those blocks, which hold no pointers of ours.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
  scenevu::ViewerSettings settings = scenevu::default_settings();
  std::string error;
  if (!scenevu::parse_options(argc, argv, settings, error)) {
    std::fprintf(stderr, "scenevu: %s (see scenevu --help)\n", error.c_str());
    return 1;
  }
  // The limits on what a scene expands to keep its memory in proportion to
  // its records; a scene too large for the memory left still ends with a
  // line, not an abort.
  try {
    return scenevu::run(settings);
  } catch (const std::bad_alloc&) {
    return scenevu::fail(settings.scene_path, 0, "out of memory");
  }
}
