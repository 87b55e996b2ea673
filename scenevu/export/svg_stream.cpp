#include "scenevu/export/svg_stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace scenevu {

namespace {

// A number in tenths as text: no trailing zeros, no leading zero before
// the point.
void put_tenths(long v, std::string& out) {
  if (v < 0) out += '-', v = -v;
  if (v >= 10) out += std::to_string(v / 10);
  if (v % 10 != 0)
    out += '.', out += static_cast<char>('0' + v % 10);
  else if (v < 10)
    out += '0';
}

// Appends numbers to the path: a blank before each unless a sign or the
// command parts it from the one before.
void put_numbers(std::initializer_list<long> values, bool& after_number, std::string& out) {
  for (long v : values) {
    if (after_number && v >= 0) out += ' ';
    put_tenths(v, out);
    after_number = true;
  }
}

// A path's data as cairo writes it (absolute M, L and Z, blanks between
// every part), in tenths of a pixel, with the lines relative to where they
// start (h and v when level or upright) and without the move to its start
// that cairo puts after a closed polygon at its end. Other commands are
// kept, their numbers cut alike.
void compact_path(const std::string& d, std::string& out) {
  std::vector<std::pair<char, std::vector<long>>> parts;
  for (std::size_t k = 0; k < d.size();) {
    const char c = d[k];
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      const char* begin = d.c_str() + k;
      char* end = nullptr;
      const double v = std::strtod(begin, &end);
      k += static_cast<std::size_t>(end - begin);
      if (parts.empty()) parts.push_back({'M', {}});
      parts.back().second.push_back(std::lround(v * 10));
    } else {
      if (c != ' ') parts.push_back({c, {}});
      ++k;
    }
  }
  if (parts.size() >= 2 && parts.back().first == 'M' && parts[parts.size() - 2].first == 'Z') parts.pop_back();
  long x = 0, y = 0, start_x = 0, start_y = 0;
  bool after_number = false;
  char last = 0;  // the command last written
  auto command = [&](char c) {
    if (c != last) out += c, after_number = false;
    last = c;
  };
  for (const auto& [c, n] : parts) {
    if (c == 'L' && n.size() == 2) {
      const long dx = n[0] - x, dy = n[1] - y;
      if (dy == 0) {
        command('h');
        put_numbers({dx}, after_number, out);
      } else if (dx == 0) {
        command('v');
        put_numbers({dy}, after_number, out);
      } else {
        command('l');
        put_numbers({dx, dy}, after_number, out);
      }
      x = n[0], y = n[1];
      continue;
    }
    out += c, after_number = false;
    // A command repeated after M draws lines: written out each time.
    last = 0;
    for (long v : n) put_numbers({v}, after_number, out);
    if (n.size() >= 2) x = n[n.size() - 2], y = n[n.size() - 1];
    if (c == 'M') start_x = x, start_y = y;
    if (c == 'Z') x = start_x, y = start_y;
  }
}

// rgb(p%,q%,r%) as #rrggbb; other values as they are.
std::string short_color(const std::string& value) {
  double c[3];
  if (value.compare(0, 4, "rgb(") != 0 ||
      std::sscanf(value.c_str(), "rgb(%lf%%,%lf%%,%lf%%)", &c[0], &c[1], &c[2]) != 3)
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
    if (colon != std::string::npos)
      declaration = declaration.substr(0, colon + 1) + short_color(declaration.substr(colon + 1));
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
