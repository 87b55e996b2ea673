// Helpers for the tests of the element writers: a grid built from rows of
// values, the scene text a writer produces, and small text utilities.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"

namespace surfgram::testing {

// A grid of the given rows (all of one length) with the value range set as
// the reader sets it. Heap-allocated: a grid is 4 MB.
inline std::unique_ptr<Grid> make_grid(const std::vector<std::vector<float>>& rows) {
  auto grid = std::make_unique<Grid>();
  grid->nrows = static_cast<int>(rows.size());
  grid->ncols = static_cast<int>(rows[0].size());
  for (int i = 0; i < grid->nrows; ++i) {
    for (int j = 0; j < grid->ncols; ++j) {
      const float v = rows[i][j];
      grid->matrix[i][j] = v;
      if (std::isnan(v)) continue;
      if (v < grid->zmin) grid->zmin = v;
      if (v > grid->zmax) grid->zmax = v;
    }
  }
  return grid;
}

// A grid of nrows by ncols whose every cell has its own value, not on a
// plane (so that no two corners of a cell stand in for its mean).
inline std::unique_ptr<Grid> make_numbered_grid(int nrows, int ncols) {
  std::vector<std::vector<float>> rows(nrows, std::vector<float>(ncols));
  for (int i = 0; i < nrows; ++i) {
    for (int j = 0; j < ncols; ++j) {
      const int n = i * ncols + j;
      rows[i][j] = static_cast<float>(n * n);
    }
  }
  return make_grid(rows);
}

// What write(out) puts into a scene output. The output has the smallest
// buffers, so every writer's test also runs it through many flushes.
template <typename Write>
std::string scene_text(Write write) {
  std::string text;
  SceneOutput out(SceneOutput::kMaxReserve);
  out.open_memory(&text);
  write(out);
  out.commit();
  return text;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The value of the first attribute name="..." in a line ("" when absent).
inline std::string attribute(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + key.size();
  return line.substr(begin, line.find('"', begin) - begin);
}

// The C library's "%g" of a double, the reference for every printed number.
inline std::string g(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace surfgram::testing
