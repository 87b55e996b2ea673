// Where a picture of a scene goes when no path is given: beside the scene;
// and a file's name without its folder, for titles and notes.

#include "scenevu/picture_path.h"
#include "scenevu/vec.h"

namespace scenevu {

std::string png_path_beside(const std::string& scene_path, int index) {
  std::string base = scene_path;
  std::size_t slash = base.rfind('/');
  std::size_t dot = base.rfind('.');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // A dot that begins the name does not start an extension.
  if (dot != std::string::npos && dot > name_start) base.resize(dot);
  if (index > 0) {
    base += '-';
    base += std::to_string(index);
  }
  return base + ".png";
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace scenevu
