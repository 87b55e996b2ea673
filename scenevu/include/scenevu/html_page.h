// The web page export: one self-contained HTML file that shows a scene with
// the page's own WebGL2 viewer (html_page.js, html_page.css, embedded at
// build time). The page holds the scene's records in binary, compressed
// (zlib) and in base64 in a data block, and loads nothing from anywhere
// else; its Content-Security-Policy allows only its own script and style,
// by hash.
#pragma once

#include <cstdint>
#include <string>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/scene.h"
#include "scenevu/view.h"

namespace scenevu {

// The most geometry (record bytes) a page holds: 256 MB, room for the
// largest plot (1000 x 999 cells, 183 MB, a page of about 110 MB whose
// first frame Chromium shows within 10 s even with software WebGL). Scenes of
// many more expanded instances are refused; the glTF export suits them.
inline constexpr std::uint64_t kMaxPageGeometryBytes = 256ull << 20;

// The record bytes a page of the scene holds.
std::uint64_t page_geometry_bytes(const Scene& scene, const DrawList& draw);

enum class PageResult {
  kWritten,
  kTooLarge,     // more than max_geometry bytes of records
  kCannotWrite,  // the file could not be written
};

// Writes the page for the scene (resolved, its records not yet released)
// starting at the view start, titled title (set as text, never markup),
// its quads lit as scenevu lights them when shaded (the scene's quad normals
// computed), else each in exactly its colour; zoom and pan keep to the
// plot's box as in the window.
// Writes to a temporary beside path and renames it onto path when complete;
// on failure path is left as it was. error receives a one-line reason:
// the sizes for kTooLarge, the system's message for kCannotWrite.
PageResult write_html_page(const std::string& path, const Scene& scene, const DrawList& draw, const View& start,
                           const Bounds& plot, const std::string& title, bool shaded, std::string& error,
                           std::uint64_t max_geometry = kMaxPageGeometryBytes);

// The same page as write_html_page, into text instead of a file (kCannotWrite
// only when out of memory).
PageResult html_page_text(std::string& text, const Scene& scene, const DrawList& draw, const View& start,
                          const Bounds& plot, const std::string& title, bool shaded, std::string& error,
                          std::uint64_t max_geometry = kMaxPageGeometryBytes);

// Standard base64 of the bytes (for the page and its policy hashes).
std::string base64(const std::uint8_t* bytes, std::size_t size);

// Base64 of a byte stream that arrives in pieces of any size, with a line
// break after every line_chars characters (0: none).
class Base64Stream {
 public:
  explicit Base64Stream(std::size_t line_chars = 0) : line_chars_(line_chars) {}
  // The most characters encode() writes for size bytes.
  static std::size_t room(std::size_t size) { return (size / 3 + 2) * 5; }
  // Encodes what completes groups of three bytes to out; returns the end.
  char* encode(const std::uint8_t* in, std::size_t size, char* out);
  // The last one or two bytes, padded with '=' (at most 4 characters).
  char* finish(char* out);

 private:
  char* put_group(const std::uint8_t* in, char* out);
  std::size_t line_chars_, line_ = 0;
  std::uint8_t carry_[3] = {0, 0, 0};
  std::size_t carry_size_ = 0;
};

}  // namespace scenevu
