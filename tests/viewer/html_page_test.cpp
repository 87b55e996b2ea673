// The web page writer without a browser: base64, the data block decoded
// back into the scene's records, the size limit, and that nothing of the
// scene appears as markup. The page in a browser is tested by
// tests/web/html_page_test.mjs.

#include "scenevu/html_page.h"
#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "scenevu/paged_array.h"
#include "scenevu/quad_normals.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/surface_grid.h"
#include "scenevu/view.h"
#include "tests/run_binary.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using surfgram::testing::list_files;
using surfgram::testing::run_binary;
using surfgram::testing::RunOptions;
using surfgram::testing::TempDir;

TEST(HtmlPage, Base64OfTheStandardVectors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},  // the last two letters of the alphabet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(base64(reinterpret_cast<const std::uint8_t*>(c.in), std::strlen(c.in)), c.out);
  }
}

TEST(HtmlPage, Base64StreamOfPiecesIsTheBase64OfTheWhole) {
  // Every split of a short text into two pieces, then random pieces of a
  // long one (pieces of one byte leave a group open across calls).
  std::vector<std::uint8_t> bytes(1000);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  auto streamed = [&](const std::vector<std::size_t>& pieces, std::size_t line_chars) {
    Base64Stream stream(line_chars);
    std::string out(Base64Stream::room(bytes.size()) + 4, '\0');
    char* p = out.data();
    std::size_t at = 0;
    for (std::size_t n : pieces) {
      p = stream.encode(bytes.data() + at, n, p);
      at += n;
    }
    p = stream.finish(p);
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
  };
  for (std::size_t total : {0u, 1u, 2u, 3u, 4u, 5u, 8u}) {
    for (std::size_t first = 0; first <= total; ++first) {
      SCOPED_TRACE(std::to_string(total) + " bytes split after " + std::to_string(first));
      std::vector<std::size_t> pieces = {first, total - first};
      EXPECT_EQ(streamed(pieces, 0), base64(bytes.data(), total));
    }
  }
  std::vector<std::size_t> pieces;
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t n = std::min<std::size_t>(left, random() % 5);
    pieces.push_back(n);
    left -= n;
  }
  std::string lines = streamed(pieces, 8);
  EXPECT_EQ(lines.substr(0, 9).back(), '\n');
  std::string joined;
  for (char c : lines)
    if (c != '\n') joined += c;
  EXPECT_EQ(joined, base64(bytes.data(), bytes.size()));
}

std::vector<std::uint8_t> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    const char* p = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", ch);
    if (ch == 0 || !p) continue;
    acc = (acc << 6) |
          static_cast<std::uint32_t>(p - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

// A scene of n quads numbered in their corners, resolved.
std::unique_ptr<testing::Loaded> numbered_quads(std::uint32_t n) {
  auto r = testing::load("");
  for (std::uint32_t i = 0; i < n; ++i) {
    QuadRecord& q = r->scene.quads.push_back();
    for (int k = 0; k < 4; ++k) q.corner[k] = Corner{float(i), float(k), -float(i), k == 0 ? 0xff0000ffu : 0u};
  }
  r->scene.types[kBackLayer].first_segment = 0;
  Segment segment{};
  segment.type = kBackLayer;
  segment.next = kNone;
  segment.records[kQuadRecords] = {0, n};
  r->scene.segments.push_back(segment);
  r->ok = resolve_scene(r->scene, r->draw, r->error);
  return r;
}

const std::string kDataOpen = "<script type=\"application/octet-stream\" id=\"scene-data\">\n";

TEST(HtmlPage, DataBlockHoldsTheRecordsAcrossPages) {
  // More quads than one page of records: the stream runs on across the
  // pages.
  const std::uint32_t n = PagedArray<QuadRecord>::kPageItems + 5;
  auto r = numbered_quads(n);
  ASSERT_TRUE(r->ok);
  TempDir dir;
  std::string error;
  View start = view_from_camera(r->scene.camera);
  ASSERT_EQ(write_html_page(dir.file("p.html"), r->scene, r->draw, start, Bounds{}, "p.scn", false, error),
            PageResult::kWritten)
      << error;
  std::string page = testing::read_text(dir.file("p.html"));
  std::size_t begin = page.find(kDataOpen);
  ASSERT_NE(begin, std::string::npos);
  begin += kDataOpen.size();
  std::size_t end = page.find("</script>", begin);
  ASSERT_NE(end, std::string::npos);
  std::string_view data(page.data() + begin, end - begin);
  EXPECT_EQ(data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n"),
            std::string_view::npos);

  // One zlib stream in base64.
  std::vector<std::uint8_t> packed = decode_base64(data);
  std::vector<std::uint8_t> bytes(4 << 20);
  uLongf size = bytes.size();
  ASSERT_EQ(uncompress(bytes.data(), &size, packed.data(), packed.size()), Z_OK);
  bytes.resize(size);
  std::uint32_t words[11];
  ASSERT_GE(bytes.size(), sizeof words);
  std::memcpy(words, bytes.data(), sizeof words);
  EXPECT_EQ(words[0], 0x31505653u);
  EXPECT_EQ(words[1], n);              // quads
  EXPECT_EQ(words[2], 0u);             // lines
  EXPECT_EQ(words[5], 1u);             // one batch
  EXPECT_EQ(words[7], 5u);             // the title's bytes
  EXPECT_EQ(words[8] + words[9], 0u);  // no text strokes among the lines
  EXPECT_EQ(words[10], 0u);            // not lit
  // The header: 116 bytes, one batch of 84, the title, padded to 16.
  const std::size_t records = (116 + 84 + 5 + 15) / 16 * 16;
  EXPECT_EQ(std::string(bytes.begin() + 116 + 84, bytes.begin() + 116 + 84 + 5), "p.scn");
  ASSERT_EQ(bytes.size(), records + n * sizeof(QuadRecord));
  for (std::uint32_t i : {0u, 1u, n - 1}) {
    QuadRecord q;
    std::memcpy(&q, bytes.data() + records + i * sizeof q, sizeof q);
    EXPECT_EQ(q.corner[3].x, float(i));
    EXPECT_EQ(q.corner[3].y, 3.0f);
    EXPECT_EQ(q.corner[0].extra, 0xff0000ffu);
  }
}

TEST(HtmlPage, NothingOfTheSceneBecomesMarkup) {
  // Texts are strokes; the title travels in the data.
  const std::string markup = "</script><script>document.title='x'</script><img src=x onerror=alert(1)>";
  auto r = testing::load(
      "<text x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" "
      "scale=\"1\" thickness=\"1\"> " +
      markup + " </text>\n");
  ASSERT_TRUE(r->ok);
  TempDir dir;
  std::string error;
  ASSERT_EQ(write_html_page(dir.file("p.html"), r->scene, r->draw, view_from_camera(r->scene.camera), Bounds{},
                            markup, false, error),
            PageResult::kWritten);
  std::string page = testing::read_text(dir.file("p.html"));
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("document.title='x'"), std::string::npos);
  std::size_t closes = 0;
  for (std::size_t at = page.find("</script>"); at != std::string::npos; at = page.find("</script>", at + 1))
    ++closes;
  // The two stages of the five shader programs, of the page's two for grids
  // and of the renderer's for levels of detail, the data block and the
  // viewer.
  EXPECT_EQ(closes, 2 * 8 + 2u);
}

TEST(HtmlPage, RefusesMoreGeometryThanTheLimit) {
  auto r = numbered_quads(20000);  // 1.28 MB of quads
  ASSERT_TRUE(r->ok);
  TempDir dir;
  std::string error;
  View start = view_from_camera(r->scene.camera);
  EXPECT_EQ(write_html_page(dir.file("p.html"), r->scene, r->draw, start, Bounds{}, "", false, error, 1 << 20),
            PageResult::kTooLarge);
  EXPECT_EQ(error,
            "the scene holds 1.2 MB of geometry, more than the 1.0 MB a web page takes; export it with "
            "--gltf instead");
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(write_html_page(dir.file("p.html"), r->scene, r->draw, start, Bounds{}, "", false, error, 2 << 20),
            PageResult::kWritten);
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"p.html"});
}

// The header's flags word (after the magic and nine counts) of a page
// written for the scene.
std::uint32_t page_flags(testing::Loaded& r, bool shaded) {
  TempDir dir;
  std::string error;
  View start = view_from_camera(r.scene.camera);
  EXPECT_EQ(write_html_page(dir.file("p.html"), r.scene, r.draw, start, Bounds{}, "", shaded, error),
            PageResult::kWritten)
      << error;
  std::string page = testing::read_text(dir.file("p.html"));
  std::size_t begin = page.find(kDataOpen);
  if (begin == std::string::npos) return ~0u;
  begin += kDataOpen.size();
  std::vector<std::uint8_t> packed =
      decode_base64(std::string_view(page).substr(begin, page.find("</script>", begin) - begin));
  std::vector<std::uint8_t> bytes(1 << 20);
  uLongf size = bytes.size();
  if (uncompress(bytes.data(), &size, packed.data(), packed.size()) != Z_OK || size < 44) return ~0u;
  std::uint32_t flags;
  std::memcpy(&flags, bytes.data() + 40, 4);
  return flags;
}

TEST(HtmlPage, FlagsTellLitQuadsAndTranslucency) {
  const std::string quad = testing::quad("0 0 0", "1 0 0", "1 1 0", "0 1 0");
  auto opaque = testing::load("<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n" + quad);
  ASSERT_TRUE(opaque->ok);
  EXPECT_EQ(page_flags(*opaque, false), 0u);
  compute_quad_normals(opaque->scene);
  EXPECT_EQ(page_flags(*opaque, true), 1u);
  // A quad seen through: the page draws a blended pass, as the renderer does.
  auto seen_through = testing::load("<col r=\"1\" g=\"0\" b=\"0\" t=\"0.5\"/>\n" + quad);
  ASSERT_TRUE(seen_through->ok);
  EXPECT_EQ(page_flags(*seen_through, false), 2u);
}

// A surfgram plot of rows x cols values (a smooth surface with its mesh),
// loaded with its normals, and its page; nullptr when any step fails.
std::unique_ptr<testing::Loaded> plotted_grid(int rows, int cols, std::string& page) {
  TempDir dir;
  std::string matrix;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) matrix += std::to_string(std::sin(i * 0.05) * std::cos(j * 0.04) * 10) + " ";
    matrix += "\n";
  }
  surfgram::testing::write_file_bytes(dir.file("grid.txt"), matrix);
  RunOptions run;
  run.cwd = dir.path();
  if (run_binary(SURFGRAM_EXE, {"-ni", "-grid", "grid.txt"}, run).status != 0) return nullptr;
  auto r = testing::load(testing::read_text(dir.file("grid.scn")));
  if (!r->ok || r->scene.grids.size() != 1) return nullptr;
  compute_quad_normals(r->scene);
  std::string error;
  if (html_page_text(page, r->scene, r->draw, view_from_camera(r->scene.camera), Bounds{}, "t", true, error) !=
      PageResult::kWritten)
    return nullptr;
  return r;
}

// A grid of more than 65536 cells from surfgram: the page carries it as its
// lattice (flag 8), its quads and mesh lines not among the records, and a
// coarse drawing of it for dragging (flag 4): after the title, one swap per
// pass and one for the mesh, each naming the grid's records and coarse
// records after the scene's, whose corners are points of the lattice.
TEST(HtmlPage, ALargeGridHasACoarseDrawingForDragging) {
  std::string page;
  auto r = plotted_grid(270, 260, page);
  ASSERT_TRUE(r);
  const SurfaceGrid& grid = r->scene.grids[0];
  ASSERT_EQ(grid.quads.size(), 2u);
  ASSERT_TRUE(grid.has_mesh);
  std::size_t begin = page.find(kDataOpen) + kDataOpen.size();
  std::vector<std::uint8_t> packed =
      decode_base64(std::string_view(page).substr(begin, page.find("</script>", begin) - begin));
  std::vector<std::uint8_t> bytes(std::size_t{64} << 20);
  uLongf size = bytes.size();
  ASSERT_EQ(uncompress(bytes.data(), &size, packed.data(), packed.size()), Z_OK);
  auto word = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(word(40), 1u | 4u | 8u);
  const std::uint32_t quads = word(4), lines = word(8), thin = word(12), batches = word(20), groups = word(24);
  // The swaps follow the batches, solid groups, text line ranges and title.
  std::size_t at = 116 + 84 * batches + 12 * groups + 8 * (word(32) + word(36)) + word(28);
  at = (at + 3) / 4 * 4;
  ASSERT_EQ(word(at), 3u);
  std::size_t coarse_quads = 0;
  for (std::uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const std::size_t e = at + 4 + 20 * k;
    const Range fine = k < 2 ? grid.quads[k].records : grid.mesh.records;
    EXPECT_EQ(word(e), k < 2 ? std::uint32_t{kQuadRecords} : std::uint32_t{grid.mesh.kind});
    EXPECT_EQ(word(e + 4), fine.begin);
    EXPECT_EQ(word(e + 8), fine.end);
    const std::uint32_t cb = word(e + 12), ce = word(e + 16);
    const std::size_t scene_records = k < 2                            ? r->scene.quads.size()
                                      : grid.mesh.kind == kLineRecords ? r->scene.lines.size()
                                                                       : r->scene.thin_lines.size();
    EXPECT_GE(cb, scene_records);
    EXPECT_GT(ce, cb);
    EXPECT_LE(ce - cb, k < 2 ? 99u * 99u : 2u * 100u * 99u);
    if (k < 2) coarse_quads += ce - cb;
  }
  const std::size_t grid_quads = r->scene.quads.size() - (grid.quads[1].records.end - grid.quads[0].records.begin);
  EXPECT_EQ(quads, grid_quads + coarse_quads);
  ASSERT_EQ(grid.mesh.kind, kThinLineRecords);
  EXPECT_EQ(lines, r->scene.lines.size());
  EXPECT_LT(thin, r->scene.thin_lines.size());
  // The grid table: one grid of two passes with its mesh and levels of
  // detail.
  const std::size_t table = at + 4 + 60;
  EXPECT_EQ(word(table), 1u);
  EXPECT_EQ(word(table + 12), grid.lattice.rows);
  EXPECT_EQ(word(table + 16), grid.lattice.cols);
  EXPECT_EQ(word(table + 20), 2u);
  EXPECT_EQ(word(table + 24), 1u | 2u);  // its mesh, and levels of detail
  // The first coarse quad's corners are lattice points, its colour that of
  // the grid's first cell.
  const std::size_t records = (table + 12 + 32 + 2 * 16 + 15) / 16 * 16;
  QuadRecord q;
  std::memcpy(&q,
              bytes.data() + records +
                  64 * (std::size_t{word(at + 4 + 12)} - (r->scene.quads.size() - grid_quads)),
              sizeof q);
  EXPECT_EQ(q.corner[0].extra, r->scene.quads[grid.quads[0].records.begin].corner[0].extra);
  const GridLattice& l = grid.lattice;
  for (const Corner& c : q.corner) {
    const bool on_column = std::find(l.xs.begin(), l.xs.end(), c.x) != l.xs.end();
    const bool on_row = std::find(l.zs.begin(), l.zs.end(), c.z) != l.zs.end();
    EXPECT_TRUE(on_column && on_row) << c.x << " " << c.z;
  }
}

// A dense grid's page grows with its points by a few bytes each (its
// lattice, colours and bitmaps, packed), not by the records of its quads and
// mesh lines (about 100 bytes a point).
TEST(HtmlPage, ADenseGridPageGrowsByAFewBytesAPoint) {
  constexpr int kSide = 200;
  std::string page;
  ASSERT_TRUE(plotted_grid(kSide, kSide, page));
  constexpr std::size_t kFixed = 128 << 10;  // the script, style and shaders
  EXPECT_LT(page.size(), kFixed + std::size_t{16} * kSide * kSide);
}

TEST(HtmlPage, AFailedWriteLeavesNoTemporary) {
  auto r = numbered_quads(4);
  ASSERT_TRUE(r->ok);
  TempDir dir;
  std::string error;
  View start = view_from_camera(r->scene.camera);
  EXPECT_EQ(write_html_page(dir.file("no/p.html"), r->scene, r->draw, start, Bounds{}, "", false, error),
            PageResult::kCannotWrite);
  EXPECT_EQ(error, "No such file or directory");
  // A folder in the way of the rename: the temporary is removed again.
  ASSERT_EQ(::mkdir(dir.file("p.html").c_str(), 0755), 0);
  EXPECT_EQ(write_html_page(dir.file("p.html"), r->scene, r->draw, start, Bounds{}, "", false, error),
            PageResult::kCannotWrite);
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"p.html"});  // the folder, and no temporary
}

}  // namespace
}  // namespace scenevu
