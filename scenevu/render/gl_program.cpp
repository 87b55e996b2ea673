// Builds a GL program from two GLSL sources, one stage after the other, stopping at the first
// failure with the objects made so far deleted. A GL context must be current. The macro has to
// come before the GL header, which declares the functions only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "scenevu/render/gl_program.h"

namespace scenevu {

namespace {

GLuint compile(GLenum kind, const std::string& source, std::string& error) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled, so the message ends properly even if GL writes no log; longer logs are cut.
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("shader compilation failed: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned link_program(const std::string& vertex, const std::string& fragment, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // An attached shader is only marked here and goes when the program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("shader linking failed: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace scenevu
