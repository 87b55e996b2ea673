// What the Python module does with a plot, apart from Python itself: the
// grid read from an array in memory and prepared as the command prepares
// it, the scene written to a file or parsed while it is written (never held
// whole), and every output of it. Nothing here touches the interpreter, so
// the module runs all of it with the interpreter's lock released.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "surfgram/array_reader.h"
#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"

namespace surfgram_python {

// How a step ended, as the module raises it: one line, without a line end.
struct Outcome {
  enum Kind { kOk, kValueError, kOSError, kInterrupted } kind = kOk;
  std::string message;
  bool ok() const { return kind == kOk; }
};

// Asked between the stages of a long job: true when the job is to stop
// (the interpreter has an exception waiting, such as KeyboardInterrupt).
using StopCheck = std::function<bool()>;

// A plot: its grid, prepared once, and how to draw it.
struct PlotJob {
  std::unique_ptr<surfgram::Grid> grid;
  surfgram::PlotSettings settings;
  int width = 1000, height = 800;  // of pictures and the window
  bool view_given = false;
  double azimuth = 0, elevation = 0;  // degrees
};

// Reads the array into job.grid and prepares it as a run of the command
// does: the size check, the logarithmic axis, the forced value range. The
// lines the run prints besides the progress line go to notes (without
// their line ends); an error is a kValueError with the command's line.
// x_fields and y_fields, when not null, are the coordinates or labels of
// the columns and rows, one per column (row) of the array, as the fields
// of a table's header row and first column: they fill the grid's axes as
// the CSV reader fills them from such a table.
Outcome prepare_grid(const surfgram::ArrayValues& array, const std::string& name,
                     const std::vector<std::string>* x_fields, const std::vector<std::string>* y_fields,
                     PlotJob& job, std::vector<std::string>& notes);

enum class OutputKind { kPng, kHtml, kGltf, kSvg, kPdf, kScene };

// The output a file name's ending chooses (in any case), or none.
std::optional<OutputKind> output_kind(std::string_view path);

// Writes the output to path, which appears only once complete. The colour
// map's notes go to notes.
Outcome save(const PlotJob& job, OutputKind kind, const std::string& path, const StopCheck& stop,
             std::vector<std::string>& notes);

// The picture's PNG bytes and the web page's text from one load of the
// scene; a null target is not made.
Outcome inline_outputs(const PlotJob& job, std::string* png, std::string* page, const StopCheck& stop,
                       std::vector<std::string>& notes);

// Opens a window on the plot and returns when it is closed.
Outcome show(const PlotJob& job, const StopCheck& stop, std::vector<std::string>& notes);

}  // namespace surfgram_python
