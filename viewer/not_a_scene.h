// Files that are not scenes: what they look like, for the message that
// refuses them (not_a_scene.cpp).
#pragma once

#include <string>
#include <string_view>

namespace scenevu {

// The reason a file without scene elements is refused (not_a_scene.cpp):
// what kind of file it is when its first bytes tell (known_kind_message),
// else "holds no scene elements", and a word on surfgram when it looks like
// a matrix of numbers.
std::string not_a_scene_message(const std::string& path);
// Whether text (the start of a file) is mostly numbers and holds no tag.
bool looks_like_matrix(std::string_view text);
// The message for a file whose first bytes are those of a known kind that
// is no scene (a NumPy array, a glTF model, a PNG picture ...), whose binary
// data the scene parser refuses before it could find that no element is
// there; empty for any other start.
std::string known_kind_message(std::string_view start);

}  // namespace scenevu
