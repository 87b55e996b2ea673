// Helpers of the viewer's tests: parsing a scene text in one call, and the
// paths of the test scenes and goldens.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "viewer/viewer.h"

namespace scenevu::testing {

struct Loaded {
  bool ok = false;
  Scene scene;
  DrawList draw;
  LoadError error;
};

// Parses text (in pieces of chunk bytes when chunk > 0), lays out its texts
// and, when that succeeds and resolve is set, expands the instances.
inline std::unique_ptr<Loaded> load(std::string_view text, std::size_t chunk = 0, bool resolve = true) {
  auto r = std::make_unique<Loaded>();
  r->ok = parse_scene_buffer(text, r->scene, r->error, chunk);
  if (r->ok) layout_texts(r->scene);
  if (r->ok && resolve) r->ok = resolve_scene(r->scene, r->draw, r->error);
  return r;
}

inline std::string scene_dir() { return SCENEVU_TEST_SCENES; }
inline std::string golden_dir() { return SCENEVU_TEST_GOLDEN; }

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Attributes from two lists of words: attrs("x y z", "1 2 3") is
// x="1" y="2" z="3".
inline std::string attrs(const char* names, const char* values) {
  std::istringstream n(names), v(values);
  std::string name, value, out;
  while (n >> name && v >> value) {
    if (!out.empty()) out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
  }
  return out;
}

// A quad with corners a, b, c, d ("x y z" each) as the writer prints it.
inline std::string quad(const char* a, const char* b, const char* c, const char* d) {
  std::string s = "<quad> ";
  for (const char* corner : {a, b, c, d}) {
    s += "<vrt ";
    s += attrs("x y z", corner);
    s += "/> ";
  }
  return s + "</quad>\n";
}

}  // namespace scenevu::testing
