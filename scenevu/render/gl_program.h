#pragma once
// Shader programs from GLSL source text, for the renderer and the overlay.

#include <string>

namespace scenevu {

// Compiles both stages and links them into a program; the program's id, or 0
// with the compiler's or linker's log in error.
unsigned link_program(const std::string& vertex, const std::string& fragment, std::string& error);

}  // namespace scenevu
