// The parallel load against the single-threaded parse: on every golden
// scene, the fuzzer's seeds and random scenes built from the elements whose
// state crosses piece boundaries (colours, def_obj blocks, layers, the
// camera, comments and texts over several lines, errors), split into tiny
// pieces on few and many threads, the scenes must be the same in every
// field and the errors the same in line and message.

#include <filesystem>
#include <random>

#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

namespace fs = std::filesystem;
using testing::read_text;

// Sizes are checked with ASSERT before each loop, which leaves this function on a mismatch and
// keeps the index inside both vectors. Order counts too: records must stand in the same places,
// not just be the same set.
void expect_same_scene(const Scene& a, const Scene& b) {
  EXPECT_TRUE(testing::same_records(a.quads, b.quads)) << "quads";
  EXPECT_TRUE(testing::same_records(a.lines, b.lines)) << "lines";
  EXPECT_TRUE(testing::same_records(a.thin_lines, b.thin_lines)) << "thin lines";
  EXPECT_TRUE(testing::same_records(a.strokes, b.strokes)) << "strokes";
  EXPECT_TRUE(testing::same_records(a.instances, b.instances)) << "instances";
  ASSERT_EQ(a.texts.size(), b.texts.size());
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    const TextRecord &x = a.texts[i], &y = b.texts[i];
    // Positions and angles are compared by their bits, so 0 and -0 differ. A field added to
    // TextRecord goes unchecked until it is added here. The equal content_begin demands that the
    // characters of the texts were joined in the same order as in the whole parse.
    EXPECT_TRUE(std::memcmp(x.position, y.position, sizeof x.position) == 0 &&
                std::memcmp(x.angles, y.angles, sizeof x.angles) == 0 && x.color == y.color &&
                x.scale == y.scale && x.thickness == y.thickness && x.face_camera == y.face_camera &&
                x.content_begin == y.content_begin && x.content_size == y.content_size &&
                x.line_slot == y.line_slot)
        << "text " << i;
  }
  EXPECT_EQ(a.text_chars, b.text_chars);
  ASSERT_EQ(a.types.size(), b.types.size());
  for (std::size_t i = 0; i < a.types.size(); ++i) {
    const ObjectType &x = a.types[i], &y = b.types[i];
    // The name offsets and segment numbers must agree, so types have to be numbered in the same
    // order however the text was split.
    EXPECT_TRUE(x.name_begin == y.name_begin && x.name_size == y.name_size && x.line == y.line &&
                x.kind == y.kind && x.nslices == y.nslices && std::memcmp(x.size, y.size, sizeof x.size) == 0 &&
                x.color == y.color && x.first_segment == y.first_segment && x.last_segment == y.last_segment)
        << "type " << i;
  }
  ASSERT_EQ(a.segments.size(), b.segments.size());
  // The raw bytes are compared, including any padding, so segments must be built with all their
  // bytes set.
  for (std::size_t i = 0; i < a.segments.size(); ++i)
    EXPECT_EQ(std::memcmp(&a.segments[i], &b.segments[i], sizeof(Segment)), 0) << "segment " << i;
  EXPECT_EQ(a.names, b.names);
  EXPECT_EQ(a.name_index, b.name_index);
  EXPECT_EQ(std::memcmp(&a.camera, &b.camera, sizeof(Camera)), 0) << "camera";
  EXPECT_EQ(std::memcmp(a.background, b.background, sizeof a.background), 0) << "background";
  EXPECT_EQ(a.translucent, b.translucent);
  EXPECT_EQ(std::memcmp(&a.skipped, &b.skipped, sizeof(SkipCounts)), 0)
      << describe_skips(a.skipped) << " / " << describe_skips(b.skipped);
  EXPECT_EQ(a.line_count, b.line_count);
  EXPECT_EQ(a.bytes, b.bytes);
}

// The text parsed whole, then in parallel with each of the piece sizes and
// thread counts.
void expect_parallel_same(std::string_view text, std::initializer_list<std::size_t> pieces,
                          std::initializer_list<unsigned> threads) {
  // Parsed once, as the reference for all combinations below. A text that fails here is a valid
  // input too: the parallel load must then fail in the same way.
  Scene whole;
  LoadError whole_error;
  bool ok = parse_scene_buffer(text, whole, whole_error);
  for (std::size_t piece : pieces)
    for (unsigned n : threads) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes, " + std::to_string(n) + " threads");
      // Scene, error and progress are new for each run, so nothing left by one combination can
      // hide a fault in the next.
      Scene parallel;
      LoadError error;
      LoadProgress progress;
      bool parallel_ok = parse_scene_parallel(text, parallel, error, LoadOptions{n, piece, &progress});
      ASSERT_EQ(parallel_ok, ok) << error.message;
      // After a failure only the line and the message are compared. What the scene holds by then
      // is not part of the promise.
      if (!ok) {
        EXPECT_EQ(error.line, whole_error.line);
        EXPECT_EQ(error.message, whole_error.message);
        continue;
      }
      // Both counters must end at the size of the text, so no byte may be left out or counted
      // twice, whatever the piece size.
      EXPECT_EQ(progress.total, text.size());
      EXPECT_EQ(progress.parsed, text.size());
      expect_same_scene(whole, parallel);
      // An ASSERT in expect_same_scene leaves only that function, so the test is asked here
      // whether it has failed. Stopping at the first bad combination keeps the output short.
      if (::testing::Test::HasFailure()) return;
    }
}

// An empty extension takes every regular file. The iterator gives files in no fixed order, hence
// the sort, which makes runs comparable. A missing folder throws.
std::vector<fs::path> files_under(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
      out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Holes and bad numbers in many pieces: the same count, and the line of
// the first bad number, as the whole parse.
TEST(ParallelLoad, TheFirstBadNumberIsTheFirstInTheFile) {
  const std::string quad =
      "<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/> <vrt x=\"1\" y=\"nan\" z=\"0\"/> <vrt x=\"1\" y=\"1\" z=\"0\"/> "
      "<vrt x=\"0\" y=\"1\" z=\"0\"/> </quad>\n";
  std::string text;
  for (int k = 0; k < 200; ++k) text += k % 50 == 49 ? "<col r=\"1\" g=\"x\" b=\"0\" t=\"1\"/>\n" : quad;
  expect_parallel_same(text, {1, 61, 4096}, {1, 3, 8});
  Scene whole;
  LoadError error;
  ASSERT_TRUE(parse_scene_buffer(text, whole, error));
  EXPECT_EQ(describe_skips(whole.skipped),
            "skipped 4 elements with missing or bad numbers (the first at line 50)");
}

TEST(ParallelLoad, GoldenScenesAndFuzzSeedsLoadAsTheWholeParse) {
  std::vector<fs::path> inputs = files_under(testing::scene_dir(), ".scn");
  for (const fs::path& p : files_under(SURFGRAM_GOLDEN_DIR, ".scn")) inputs.push_back(p);
  for (const fs::path& p : files_under(SCENE_FUZZ_CORPUS, "")) inputs.push_back(p);
  // Guards against folders that are empty or wrongly set, with which the loop would pass without
  // testing much.
  ASSERT_GT(inputs.size(), 20u);
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(path.string());
    std::string text = read_text(path.string());
    // Pieces of a byte or a few split every element somewhere; on the large
    // scenes a few sizes are enough.
    if (text.size() < 20000)
      expect_parallel_same(text, {1, 7, 100}, {1, 3, 8});
    else
      expect_parallel_same(text, {61, 4096}, {2, 8});
  }
}

// A random scene from pieces that carry state into what follows.
std::string random_scene(std::mt19937& rng) {
  // Some parts put something like a tag at the start of a line where it is not an element: the
  // <quad> inside a text and inside a comment, and <lines inside an attribute. A piece may begin
  // right there. Others are wrong or misplaced on purpose, such as the colour with g="x", and kind
  // "c" is used but never defined.
  static const char* const kParts[] = {
      "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n",
      "<col r=\"0\" g=\"0.5\" b=\"1\" t=\"0.5\"/>\n",
      "<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/> <vrt x=\"1\" y=\"0\" z=\"0\"/> <vrt x=\"1\" y=\"1\" z=\"0\"/> "
      "<vrt x=\"0\" y=\"1\" z=\"0\"/> </quad>\n",
      "<quad>\n<vrt x=\"2\" y=\"0\" z=\"0\"/>\n<vrt x=\"3\" y=\"0\" z=\"0\"/>\n<vrt x=\"3\" y=\"1\" z=\"0\"/>\n"
      "<vrt x=\"2\" y=\"1\" z=\"0\"/>\n</quad>\n",
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" "
      "b=\"0\" thick=\"1\"/>\n",
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"9e9\" r=\"1\" g=\"0\" "
      "b=\"0\" thick=\"3\"/>\n",
      "<def_obj kind=\"a\">\n",
      "<def_obj kind=\"b\">\n",
      "</def_obj>\n",
      "<def_box kind=\"box\" length=\"1\" width=\"2\" height=\"3\" r=\"0\" g=\"1\" b=\"0\" transp=\"0.5\"/>\n",
      "<inst_obj name=\"i\" kind=\"a\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n",
      "<inst_obj name=\"i\" kind=\"box\" x=\"1\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n",
      "<inst_obj name=\"i\" kind=\"c\" x=\"2\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n",
      "<bgfgstate state=\"F\"/>\n",
      "<bgfgstate state=\"B\"/>\n",
      "<set_camera>\n",
      "</set_camera>\n",
      "<position x=\"1\" y=\"2\" z=\"3\"/>\n",
      "<frustum fov=\"30\" min=\"1\" max=\"100\"/>\n",
      "<bgcolor r=\"0.1\" g=\"0.2\" b=\"0.3\"/>\n",
      "<text name=\"t\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" "
      "scale=\"1\" thickness=\"1\"> two\n<quad> lines </text>\n",
      "<text name=\"t\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" "
      "scale=\"1\" thickness=\"2\" face=\"camera\"> A </text>\n",
      "<!-- a comment\n<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/> </quad>\n-->\n",
      "<col r=\"1\" g=\"x\" b=\"0\" t=\"1\"/>\n",
      "<unknown a=\"1\"/>\n",
      "stray text\n",
      "<col r=\"1\" g=\"0\"\nb=\"0.2\" t=\"1\"/>\n",
      "<col r=\"1\" g=\"0\" b=\"0.3\" t=\"1\" note=\"across\n<lines\"/>\n",
  };
  constexpr std::size_t kCount = sizeof kParts / sizeof kParts[0];
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, kCount - 1);
  // Mostly well-formed: def_obj blocks are opened only outside one and
  // closed only inside, so that most scenes load and the merge is exercised.
  bool in_def = false;
  int length = std::uniform_int_distribution<int>(1, 60)(rng);
  for (int i = 0; i < length; ++i) {
    std::size_t k = pick(rng);
    std::string part = kParts[k];
    bool opens = part.starts_with("<def_obj"), closes = part.starts_with("</def_obj");
    // In 19 of 20 draws a def_obj tag that doesn't fit is dropped. In the other one it goes in,
    // which yields scenes with nested or unmatched blocks. Dropped parts still count as rounds, so
    // a scene may have fewer parts than length.
    if (rng() % 20 != 0) {
      if (opens && in_def) continue;
      if (closes && !in_def) continue;
    }
    if (opens) in_def = true;
    if (closes) in_def = false;
    out += part;
  }
  // A block still open is closed three times out of four, and otherwise left open at the end of
  // the text.
  if (in_def && rng() % 4 != 0) out += "</def_obj>\n";
  // One scene in eight keeps 0 to 99 percent of its bytes: 500 bytes with a draw of 37 leave 185.
  // The cut can fall inside a tag or leave nothing at all.
  if (rng() % 8 == 0) out.resize(out.size() * (rng() % 100) / 100);  // cut short
  return out;
}

TEST(ParallelLoad, RandomScenesWithStateAcrossPiecesLoadAsTheWholeParse) {
  // The fixed seed repeats the same scenes from run to run, though another standard library may
  // draw others, as the distributions are not specified to the bit.
  std::mt19937 rng(20261222);
  int loaded = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text = random_scene(rng);
    SCOPED_TRACE("scene:\n" + text);
    Scene whole;
    LoadError error;
    // This parse only counts the scenes that load; expect_parallel_same makes its own reference.
    loaded += parse_scene_buffer(text, whole, error) ? 1 : 0;
    expect_parallel_same(text, {1, 6, 50, 300}, {1, 4});
    if (HasFailure()) return;
  }
  // For a scene that fails, only the error is compared, so a generator that made mostly bad scenes
  // would leave the merge nearly untested.
  EXPECT_GT(loaded, 100) << "many random scenes load";
}

TEST(ParallelLoad, LongLinesLoadAsTheWholeParse) {
  // Lines far longer than the pieces: pieces without a line start, and
  // pieces whose end lies too far ahead, are read by the merge.
  std::string text = read_text(testing::scene_dir() + "/bars.scn");
  std::string one_line = text;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  std::string some_lines = text;
  // The counter moves only on newlines, so every fortieth one stays and the rest become spaces.
  // The size of the text does not change.
  for (std::size_t i = 0, n = 0; i < some_lines.size(); ++i)
    if (some_lines[i] == '\n' && ++n % 40 != 0) some_lines[i] = ' ';
  for (const std::string* t : {&one_line, &some_lines}) {
    expect_parallel_same(*t, {3, 64, 500}, {1, 4});
    if (HasFailure()) return;
  }
}

TEST(ParallelLoad, ReportsTheFirstErrorInFileOrder) {
  // Errors in several pieces: the first in the file is the one reported.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n";
  text += "</def_obj>\n";
  for (int i = 0; i < 200; ++i) text += "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n";
  text += "<quad> text </quad>\n";
  Scene scene;
  LoadError error;
  ASSERT_FALSE(parse_scene_parallel(text, scene, error, LoadOptions{4, 64, nullptr}));
  EXPECT_EQ(error.line, 201u);
  EXPECT_EQ(error.message, "</def_obj> without a matching <def_obj>");
}

TEST(ParallelLoad, LoadsAFileAsTheWholeParse) {
  std::string text = read_text(testing::scene_dir() + "/bars.scn");
  Scene whole, file;
  LoadError error;
  ASSERT_TRUE(parse_scene_buffer(text, whole, error));
  LoadProgress progress;
  ASSERT_TRUE(load_scene_file(testing::scene_dir() + "/bars.scn", file, error, LoadOptions{3, 512, &progress}));
  expect_same_scene(whole, file);
  EXPECT_EQ(progress.parsed, text.size());
  EXPECT_EQ(progress.total, text.size());
  // One thread: the single-threaded parse, with the same progress.
  Scene one;
  // A counter of its own: the first one already stands at the total and would hide a run that
  // reports nothing.
  LoadProgress one_progress;
  ASSERT_TRUE(load_scene_file(testing::scene_dir() + "/bars.scn", one, error, LoadOptions{1, 0, &one_progress}));
  expect_same_scene(whole, one);
  EXPECT_EQ(one_progress.parsed, text.size());
  EXPECT_EQ(one_progress.total, text.size());
}

}  // namespace
}  // namespace scenevu
