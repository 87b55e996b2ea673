/*
 * Holds the table of file exports, each row tying a command line flag and its help text to the
 * function that writes the file. The writers share one signature, taking a job and a path, and
 * turn the differing results of the page, model and vector code into an ExportResult. Callers
 * reach them only through the span that exports() returns.
 */
#include "viewer/exports.h"

#include <utility>

#include "scenevu/gltf_export.h"
#include "scenevu/html_page.h"
#include "scenevu/picture_path.h"
#include "scenevu/quad_normals.h"
#include "scenevu/vector_export.h"

namespace scenevu {

namespace {

ExportResult write_page(const ExportJob& job, const std::string& path) {
  const ViewerSettings& s = job.settings;
  ExportResult r;
  // The page's quads carry their corner normals for the light.
  if (!s.flat && !job.scene.quad_normals) compute_quad_normals(job.scene);
  switch (
      write_html_page(path, job.scene, job.draw, job.view, job.plot, base_name(s.scene_path), !s.flat, r.error)) {
    // A default ExportResult means success, so a PageResult without a case here would be reported
    // as written.
    case PageResult::kWritten:
      break;
    case PageResult::kTooLarge:
      // Kept apart from a failed write so that the caller can tell the two outcomes.
      r.outcome = ExportResult::kSceneRefused;
      break;
    case PageResult::kCannotWrite:
      r.outcome = ExportResult::kCannotWrite;
      break;
  }
  return r;
}

// The error text is dropped when ok is true.
ExportResult written_unless(bool ok, std::string error) {
  return ok ? ExportResult{} : ExportResult{ExportResult::kCannotWrite, std::move(error)};
}

ExportResult write_model(const ExportJob& job, const std::string& path) {
  std::string error;
  const bool ok = write_gltf(path, job.scene, job.draw, job.view, job.settings.width, job.settings.height, error);
  return written_unless(ok, std::move(error));
}

// The format is a template argument so that each instance has the plain signature the table needs.
template <VectorFormat Format>
ExportResult write_vector_picture(const ExportJob& job, const std::string& path) {
  const ViewerSettings& s = job.settings;
  // The quads carry their corner normals for the light, as in the PNG.
  if (!s.flat && !job.scene.quad_normals) compute_quad_normals(job.scene);
  std::string error;
  // The light flag follows the same condition as the normals computed above.
  const bool ok = write_vector(path, Format, job.scene, job.draw, job.view, s.width, s.height, !s.flat, error);
  return written_unless(ok, std::move(error));
}

// Rows are filled by position, so their order must follow the fields of ExportSpec.
constexpr ExportSpec kExports[] = {
    {"--html",
     "  --html OUT.html   write a web page that shows the scene in a browser (one\n"
     "                    self-contained file) instead of opening a window\n",
     "page", false, true, write_page},
    {"--gltf", "  --gltf OUT.glb    write the scene as a binary glTF 2.0 model (no window)\n", "model", true,
     false, write_model},
    {"--svg", "  --svg OUT.svg     write the picture as SVG vectors (no window)\n", "SVG picture", true, true,
     write_vector_picture<VectorFormat::kSvg>},
    {"--pdf", "  --pdf OUT.pdf     write the picture as a PDF page (no window)\n", "PDF picture", true, true,
     write_vector_picture<VectorFormat::kPdf>},
};

}  // namespace

// The span stays valid because kExports has static storage.
std::span<const ExportSpec> exports() { return kExports; }

}  // namespace scenevu
