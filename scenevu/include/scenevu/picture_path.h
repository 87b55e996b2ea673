// Where a picture of a scene goes when no path is given, and a file's name
// without its folder (picture_path.cpp).
#pragma once

#include <string>

namespace scenevu {

// data.scn -> data.png; other names get .png appended. With index > 0:
// data-1.png, data-2.png ...
std::string png_path_beside(const std::string& scene_path, int index = 0);
// A file's name without its folder: data.scn for dir/data.scn.
std::string base_name(const std::string& path);

}  // namespace scenevu
