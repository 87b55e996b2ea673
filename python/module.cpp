// The extension module surfgram._surfgram: a plot made of a NumPy array in
// one call, and its outputs. The package's Python part (surfgram/__init__.py)
// turns pandas, xarray and masked arrays into the array and the mask given
// here, the notes into warnings, and a plot into what a notebook shows.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot_job.h"
#include "surfgram/color_map.h"
#include "surfgram/number_text.h"

namespace py = pybind11;

namespace surfgram_python {

namespace {

using Range = std::optional<std::pair<double, double>>;
// The coordinates or labels of the columns (rows) as a table writes them.
using Fields = std::optional<std::vector<std::string>>;

// Being noreturn, it lets callers read an optional right after the check that found it empty, with
// no return in between.
[[noreturn]] void raise_value_error(const std::string& message) { throw py::value_error(message); }

// The lines of a step that failed, as the exception of its kind; the notes
// are the caller's.
void raise_unless_ok(const Outcome& o) {
  switch (o.kind) {
    case Outcome::kOk:
      return;
    case Outcome::kValueError:
      throw py::value_error(o.message);
    case Outcome::kOSError:
      // OSError is raised through Python's own error state: the exception is set first, and
      // error_already_set then picks it up and carries it through the C++ frames.
      PyErr_SetString(PyExc_OSError, o.message.c_str());
      throw py::error_already_set();
    case Outcome::kInterrupted:
      // The exception the stop check found waiting (KeyboardInterrupt).
      if (PyErr_Occurred() == nullptr) PyErr_SetInterrupt();
      throw py::error_already_set();
  }
}

// Between stages: whether Python has a signal's exception for us.
bool python_signal_waiting() {
  // The outputs run with the GIL released, so it is taken back for the check. When a signal
  // handler raises, the exception stays set on this thread, where raise_unless_ok finds it under
  // kInterrupted.
  py::gil_scoped_acquire held;
  return PyErr_CheckSignals() != 0;
}

std::string number_text(double v) {
  const surfgram::NumberText t(v);
  return std::string(t.text, t.size);
}

// A range of the command's -zrange, -xrange, -yrange: its ends in order.
std::optional<surfgram::GivenRange> given_range(const Range& r, char axis) {
  // NaN is refused first because every comparison with it is false, so the swap could not put the
  // ends in order. The ends are compared after narrowing to float: (5, 1) comes out as lo 1, hi 5.
  if (!r) return std::nullopt;
  if (std::isnan(r->first)) raise_value_error(std::string("Error bad min-") + axis + " range (nan).");
  if (std::isnan(r->second)) raise_value_error(std::string("Error bad max-") + axis + " range (nan).");
  surfgram::GivenRange g{static_cast<float>(r->first), static_cast<float>(r->second)};
  if (g.lo > g.hi) std::swap(g.lo, g.hi);
  return g;
}

void set_kind(surfgram::PlotSettings& s, const std::string& kind) {
  // Both parts start switched on and each kind takes away what it does not draw, so mesh needs no
  // change of its own. Bars and pillars take away both and choose a bar graph instead.
  s.surface = true;
  s.wireframe = true;
  if (kind == "surface") {
    s.wireframe = false;
  } else if (kind == "wireframe") {
    s.surface = false;
  } else if (kind == "mesh") {
  } else if (kind == "bars" || kind == "pillars") {
    s.surface = false;
    s.wireframe = false;
    s.bar_graph = kind == "bars" ? surfgram::BarKind::kBoxes : surfgram::BarKind::kPillars;
  } else {
    raise_value_error("Error: Unknown kind '" + kind + "': use surface, wireframe, mesh, bars or pillars.");
  }
}

// The part of a plot that stays with the Python object.
class Plot {
 public:
  PlotJob job;

  std::vector<std::string> save(const std::string& path) {
    // The kind is settled from the name before any work, so an unusable path costs no rendering.
    const std::optional<OutputKind> kind = output_kind(path);
    if (!kind)
      raise_value_error("Error: Cannot tell the kind of file of '" + path +
                        "': name a .png, .html, .glb, .svg, .pdf or .scn file.");
    std::vector<std::string> notes;
    Outcome o;
    {
      // Other Python threads can run during the work. The block ends before raise_unless_ok, which
      // needs the GIL back to create exceptions.
      py::gil_scoped_release released;
      o = surfgram_python::save(job, *kind, path, python_signal_waiting, notes);
    }
    raise_unless_ok(o);
    // Notes reach Python only on success; when the step fails, the exception is all the caller
    // gets.
    return notes;
  }

  // (PNG bytes or None, page text or None, notes)
  py::tuple inline_outputs(bool png, bool page) {
    std::string png_bytes, page_text;
    std::vector<std::string> notes;
    Outcome o;
    {
      py::gil_scoped_release released;
      // A null pointer means the output is not wanted, and its place in the tuple is None. The
      // picture becomes bytes and the page str, since PNG data is not text.
      o = surfgram_python::inline_outputs(job, png ? &png_bytes : nullptr, page ? &page_text : nullptr,
                                          python_signal_waiting, notes);
    }
    raise_unless_ok(o);
    return py::make_tuple(png ? py::object(py::bytes(png_bytes)) : py::object(py::none()),
                          page ? py::object(py::str(page_text)) : py::object(py::none()), notes);
  }

  std::vector<std::string> show() {
    std::vector<std::string> notes;
    Outcome o;
    {
      py::gil_scoped_release released;
      o = surfgram_python::show(job, python_signal_waiting, notes);
    }
    raise_unless_ok(o);
    return notes;
  }
};

surfgram::ArrayValues array_values(const py::array& values, const std::optional<py::array>& mask) {
  // The values' memory is read in place, through their strides.
  surfgram::ArrayValues a;
  a.dimensions = static_cast<int>(values.ndim());
  a.type = py::str(values.dtype().attr("str"));
  // Without two dimensions only the count and the type are filled in, because shape(1) and
  // strides(1) throw on a one-dimensional array. The reader gets these two to judge the array by.
  if (a.dimensions != 2) return a;
  a.rows = values.shape(0);
  a.cols = values.shape(1);
  a.row_step = values.strides(0);
  a.col_step = values.strides(1);
  a.data = values.data();
  // Only the mask's data and strides go along, so it must have the two dimensions and the shape of
  // the values.
  if (mask) {
    a.mask = mask->data();
    a.mask_row_step = mask->strides(0);
    a.mask_col_step = mask->strides(1);
  }
  return a;
}

// (Plot, notes)
py::tuple make_plot(const py::array& values, const std::optional<py::array>& mask, const std::string& name,
                    const std::string& kind, const std::optional<std::string>& colormap, bool colorbar, bool logz,
                    const Range& zrange, const Fields& x_fields, const Fields& y_fields,
                    const std::optional<std::string>& title, const std::string& xlabel, const std::string& ylabel,
                    const std::string& zlabel, const std::optional<std::pair<double, double>>& view,
                    const std::optional<std::pair<int, int>>& size) {
  // Settings are checked before the array is read, so a bad option is reported without the cost of
  // filling the grid.
  auto plot = std::make_unique<Plot>();
  PlotJob& job = plot->job;
  surfgram::PlotSettings& s = job.settings;
  s.interactive = false;
  set_kind(s, kind);
  if (colormap) {
    const std::optional<surfgram::ColorMap> map = surfgram::color_map_named(*colormap);
    if (!map)
      raise_value_error("Error: Unknown colormap '" + *colormap + "': use " + surfgram::color_map_names() + ".");
    s.colormap = *map;
  }
  s.colorbar = colorbar;
  s.logz = logz;
  s.zrange = given_range(zrange, 'Z');
  // given_range has put the ends in order, so testing lo covers both: (10, -1) arrives as lo -1
  // and is refused.
  if (s.logz && s.zrange && !(s.zrange->lo > 0))
    raise_value_error("Error: -zrange with -logz needs both values above 0.");
  s.title = title;
  s.xlabel = xlabel;
  s.ylabel = ylabel;
  s.zlabel = zlabel;
  if (view) {
    const auto [azimuth, elevation] = *view;
    // The elevation test is written as a negated range so that NaN fails it too. Any finite
    // azimuth passes, also beyond 360.
    if (!std::isfinite(azimuth) || !(elevation >= -90 && elevation <= 90))
      raise_value_error("bad view '" + number_text(azimuth) + "," + number_text(elevation) +
                        "' (AZ,EL in degrees, EL from -90 to 90)");
    job.view_given = true;
    job.azimuth = azimuth;
    job.elevation = elevation;
  }
  if (size) {
    const auto [width, height] = *size;
    // Both limits are themselves allowed: 16x8192 passes, 15x8192 does not.
    if (width < 16 || height < 16 || width > 8192 || height > 8192)
      raise_value_error("bad size '" + std::to_string(width) + "x" + std::to_string(height) +
                        "' (WxH, each from 16 to 8192)");
    job.width = width;
    job.height = height;
  }
  // This borrows the memory of values and mask. The references held by the call keep both arrays
  // alive while prepare_grid reads them without the GIL.
  const surfgram::ArrayValues array = array_values(values, mask);
  std::vector<std::string> notes;
  Outcome o;
  {
    py::gil_scoped_release released;
    o = prepare_grid(array, name, x_fields ? &*x_fields : nullptr, y_fields ? &*y_fields : nullptr, job, notes);
  }
  raise_unless_ok(o);
  // Ownership of the plot, with its grid, moves to the Python object, so later outputs need no
  // second read of the array.
  return py::make_tuple(py::cast(std::move(plot)), notes);
}

}  // namespace

}  // namespace surfgram_python

// The name here must equal the file name of the built module, or Python's import does not find its
// init function.
PYBIND11_MODULE(_surfgram, m) {
  using surfgram_python::Plot;
  m.doc() = "The compiled part of surfgram: plots of NumPy arrays and their outputs.";
  // No constructor is bound, so Python gets a Plot only from make_plot, after prepare_grid has
  // succeeded.
  py::class_<Plot>(m, "Plot")
      .def("save", &Plot::save, py::arg("path"))
      .def("inline_outputs", &Plot::inline_outputs, py::arg("png"), py::arg("page"))
      .def("show", &Plot::show);
  // The names bind by position to the parameters of make_plot, so the two lists must change
  // together. None has a default: the Python caller passes every argument.
  m.def("make_plot", &surfgram_python::make_plot, py::arg("values"), py::arg("mask"), py::arg("name"),
        py::arg("kind"), py::arg("colormap"), py::arg("colorbar"), py::arg("logz"), py::arg("zrange"),
        py::arg("x"), py::arg("y"), py::arg("title"), py::arg("xlabel"), py::arg("ylabel"), py::arg("zlabel"),
        py::arg("view"), py::arg("size"));
  m.def("color_maps", [] {
    std::vector<std::string> names;
    for (std::string_view n : surfgram::color_map_list()) names.emplace_back(n);
    return names;
  });
}
