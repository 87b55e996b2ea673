// scenevu: the command line into settings, then the run.

#include <cstdio>

#include "viewer/viewer.h"

int main(int argc, char** argv) {
  scenevu::ViewerSettings settings = scenevu::default_settings();
  std::string error;
  if (!scenevu::parse_options(argc, argv, settings, error)) {
    std::fprintf(stderr, "scenevu: %s (see scenevu --help)\n", error.c_str());
    return 1;
  }
  return scenevu::run(settings);
}
