#include "scenevu/export/svg_stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scenevu {

namespace {

// The number at text[k] (digits, a point, a sign) rounded to a decimal,
// without trailing zeros; k moves past it.
void copy_number(const std::string& text, std::size_t& k, std::string& out) {
  const char* begin = text.c_str() + k;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  k += static_cast<std::size_t>(end - begin);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  out += s;
}

// A path's data with its numbers cut, no blanks beside the commands, one
// blank between numbers unless a sign parts them, and without the move to
// its start that cairo puts after the closing of a polygon at its end.
void compact_path(const std::string& d, std::string& out) {
  std::string path;
  std::size_t k = 0;
  bool after_number = false;
  while (k < d.size()) {
    const char c = d[k];
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      std::string number;
      copy_number(d, k, number);
      if (after_number && number[0] != '-') path += ' ';
      path += number;
      after_number = true;
    } else {
      if (c != ' ') path += c, after_number = false;
      ++k;
    }
  }
  const std::size_t closed = path.rfind('Z');
  if (closed != std::string::npos && closed + 1 < path.size() && path[closed + 1] == 'M' &&
      path.find_first_of("LCZ", closed + 1) == std::string::npos)
    path.resize(closed + 1);
  out += path;
}

// rgb(p%,q%,r%) as #rrggbb; other values as they are.
std::string short_color(const std::string& value) {
  double c[3];
  if (value.compare(0, 4, "rgb(") != 0 || std::sscanf(value.c_str(), "rgb(%lf%%,%lf%%,%lf%%)", &c[0], &c[1], &c[2]) != 3)
    return value;
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(std::lround(c[0] * 2.55)),
                static_cast<unsigned>(std::lround(c[1] * 2.55)), static_cast<unsigned>(std::lround(c[2] * 2.55)));
  return hex;
}

// A style without the declarations that say what SVG assumes anyway, with
// short colours; the square caps of every line are a rule of their own.
std::string short_style(const std::string& style) {
  std::string out;
  std::size_t k = 0;
  while (k < style.size()) {
    std::size_t end = style.find(';', k);
    if (end == std::string::npos) end = style.size();
    std::string declaration = style.substr(k, end - k);
    k = end + 1;
    while (!declaration.empty() && declaration.front() == ' ') declaration.erase(0, 1);
    if (declaration.empty() || declaration == "fill-opacity:1" || declaration == "stroke-opacity:1" ||
        declaration == "fill-rule:nonzero" || declaration == "stroke-miterlimit:10" ||
        declaration == "stroke-linejoin:miter" || declaration == "stroke-linecap:square")
      continue;
    const std::size_t colon = declaration.find(':');
    if (colon != std::string::npos) declaration = declaration.substr(0, colon + 1) + short_color(declaration.substr(colon + 1));
    if (!out.empty()) out += ';';
    out += declaration;
  }
  return out;
}

}  // namespace

void SvgStream::write(const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    pending_ += static_cast<char>(data[i]);
    if (data[i] == '\n') {
      line(pending_);
      pending_.clear();
    }
  }
}

// One line of cairo's SVG: an element, or the start or end of one.
void SvgStream::line(const std::string& text) {
  if (!tail_.empty() || text.compare(0, 6, "</svg>") == 0) {
    tail_ += text;
    return;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  while (k < text.size()) {
    if (text.compare(k, 8, " style=\"") == 0) {
      const std::size_t end = text.find('"', k + 8);
      if (end == std::string::npos) break;
      const std::string style = short_style(text.substr(k + 8, end - k - 8));
      auto [at, added] = classes_.try_emplace(style, classes_.size());
      if (added) styles_ += ".s" + std::to_string(at->second) + "{" + style + "}\n";
      out += " class=\"s" + std::to_string(at->second) + "\"";
      k = end + 1;
    } else if (text.compare(k, 4, " d=\"") == 0) {
      const std::size_t end = text.find('"', k + 4);
      if (end == std::string::npos) break;
      out += " d=\"";
      compact_path(text.substr(k + 4, end - k - 4), out);
      out += '"';
      k = end + 1;
    } else {
      out += text[k++];
    }
  }
  out.append(text, k, std::string::npos);
  out_.write(reinterpret_cast<const unsigned char*>(out.data()), out.size());
}

void SvgStream::finish() {
  if (!pending_.empty()) line(pending_);
  pending_.clear();
  std::string end = markup_ + "<style>\npath{stroke-linecap:square}\n" + styles_ + "</style>\n" + tail_;
  out_.write(reinterpret_cast<const unsigned char*>(end.data()), end.size());
}

}  // namespace scenevu
