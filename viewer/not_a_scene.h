// Files that are not scenes: what they look like, for the message that
// refuses them (not_a_scene.cpp).
#pragma once

#include <string>
#include <string_view>

namespace scenevu {

// The reason a file without scene elements is refused (not_a_scene.cpp):
// "holds no scene elements", and a word on surfgram when it looks like a
// matrix of numbers.
std::string not_a_scene_message(const std::string& path);
// Whether text (the start of a file) is mostly numbers and holds no tag.
bool looks_like_matrix(std::string_view text);
// Whether the file begins as a NumPy array file, whose binary data the scene
// parser refuses before it could find that no element is there.
bool starts_as_numpy_file(const std::string& path);

}  // namespace scenevu
