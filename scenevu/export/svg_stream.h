// The SVG that cairo writes, made compact on its way to the file
// (svg_stream.cpp): every inline style becomes a class of one shared
// stylesheet, and the numbers of paths are cut to a decimal (a tenth of a
// pixel). Text elements given with add_text are put in
// before the end of the document.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "scenevu/export/output_file.h"

namespace scenevu {

class SvgStream {
 public:
  explicit SvgStream(OutputFile& out) : out_(out) {}
  // cairo's output, in pieces of any size.
  void write(const unsigned char* data, std::size_t size);
  // Markup put in before </svg>, after everything cairo draws.
  void add_markup(const std::string& markup) { markup_ += markup; }
  // Writes what is left, the markup and the stylesheet.
  void finish();

 private:
  void line(const std::string& text);
  OutputFile& out_;
  std::string pending_;  // an unfinished line
  std::string styles_;   // the stylesheet's rules
  std::unordered_map<std::string, std::size_t> classes_;
  std::string markup_;
  std::string tail_;  // </svg> and what follows it
};

}  // namespace scenevu
