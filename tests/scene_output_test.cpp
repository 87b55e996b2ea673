// The scene output's buffering, through a sink that records every write it
// is given: with the smallest buffers, any mix of pieces, numbers and
// reserved lines reaches the sink whole and in order, no write is larger
// than a buffer but for a large piece, a failed write ends the output, and
// in checked builds a line that breaks its reservation aborts the run. The
// row loops written in parts on worker threads give the bytes and the
// colour notes of the plain loops, into memory and into a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "surfgram/output_sink.h"
#include "surfgram/scene_output.h"
#include "surfgram/scene_writer.h"
#include "tests/run_binary.h"
#include "tests/scene_test_util.h"

namespace surfgram {
namespace {

class RecordingSink final : public OutputSink {
 public:
  std::string bytes;                // everything written successfully
  std::vector<std::size_t> writes;  // the size of every write, in order
  int fail_at = -1;                 // the write that fails, -1: none

  bool write(const char* data, std::size_t size) override {
    const bool fail = static_cast<int>(writes.size()) == fail_at;
    writes.push_back(size);
    if (fail) return false;
    bytes.append(data, size);
    return true;
  }
};

std::string printed(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

constexpr std::size_t kLargePiece = 3 * SceneOutput::kMaxReserve + 5;

// Writes a long mix of every kind of write into out and returns the bytes
// they stand for, built the plain way.
std::string write_mix(SceneOutput& out) {
  const std::string letters(SceneOutput::kMaxReserve, 'a');
  const std::string large(kLargePiece, 'L');
  std::string expected;
  for (int k = 0; k < 3000; ++k) {
    const std::string_view piece(letters.data(), static_cast<std::size_t>(k % 37));
    out.put(piece);
    expected += piece;

    const float f = static_cast<float>(k) * 0.37f - 100;
    out.num(f);
    expected += printed("%g", static_cast<double>(f));
    out.num(k / 7.0);
    expected += printed("%g", k / 7.0);
    out.num(-k);
    expected += std::to_string(-k);
    out.put(NumberText(f * 1e-9f));
    expected += printed("%g", static_cast<double>(f * 1e-9f));

    // A reserved line of up to the whole room, numbers included.
    const std::size_t length = static_cast<std::size_t>(k * 13) % (SceneOutput::kMaxReserve - kMaxNumberChars);
    char* p = out.reserve(SceneOutput::kMaxReserve);
    p = append(p, std::string_view(letters.data(), length));
    p = append(p, NumberText(k));
    out.advance(p);
    expected += std::string(length, 'a') + std::to_string(k);

    if (k % 700 == 0) {
      out.put(large);
      expected += large;
    }
  }
  return expected;
}

TEST(SceneOutputTest, SmallBuffersPassEveryWriteOnWholeAndInOrder) {
  RecordingSink sink;
  SceneOutput out(SceneOutput::kMaxReserve);
  out.open(sink);
  const std::string expected = write_mix(out);
  EXPECT_TRUE(out.commit());
  EXPECT_FALSE(out.failed());
  EXPECT_EQ(sink.bytes, expected);
  EXPECT_GT(sink.writes.size(), 1000u);
  for (const std::size_t size : sink.writes) {
    if (size != kLargePiece) {
      EXPECT_LE(size, SceneOutput::kMaxReserve);
    }
  }
}

TEST(SceneOutputTest, BufferSizeDoesNotChangeTheBytes) {
  RecordingSink small_sink, large_sink;
  SceneOutput small(1), large;  // 1 is raised to kMaxReserve
  small.open(small_sink);
  large.open(large_sink);
  write_mix(small);
  write_mix(large);
  ASSERT_TRUE(small.commit());
  ASSERT_TRUE(large.commit());
  EXPECT_EQ(small_sink.bytes, large_sink.bytes);
  EXPECT_EQ(large_sink.writes.size(), 1u);  // all of it fits one buffer
}

TEST(SceneOutputTest, FailedWriteEndsTheOutput) {
  for (const int fail_at : {0, 1, 7, 40}) {
    SCOPED_TRACE(fail_at);
    RecordingSink sink;
    sink.fail_at = fail_at;
    SceneOutput out(SceneOutput::kMaxReserve);
    out.open(sink);
    const std::string expected = write_mix(out);
    EXPECT_FALSE(out.commit());
    EXPECT_TRUE(out.failed());
    // Nothing is written after the failed write; what came before it is
    // the start of the output.
    EXPECT_EQ(sink.writes.size(), static_cast<std::size_t>(fail_at) + 1);
    EXPECT_EQ(expected.substr(0, sink.bytes.size()), sink.bytes);
  }
}

TEST(SceneOutputTest, MemoryOutputCollectsEverything) {
  std::string text;
  SceneOutput out(SceneOutput::kMaxReserve);
  out.open_memory(&text);
  const std::string expected = write_mix(out);
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(text, expected);
}

// A grid whose loops split into ranges that do not divide its rows, with
// missing values and values below the range the colours take (which give
// colour notes).
std::unique_ptr<Grid> parts_grid() {
  std::vector<std::vector<float>> rows(23, std::vector<float>(7));
  for (int i = 0; i < 23; ++i) {
    for (int j = 0; j < 7; ++j) rows[i][j] = static_cast<float>((i * 7 + j * 3) % 19) - 4.5f;
  }
  rows[5][2] = rows[17][6] = std::numeric_limits<float>::quiet_NaN();
  std::unique_ptr<Grid> grid = testing::make_grid(rows);
  grid->zmin = 5;  // as -zrange 5 ... leaves it
  return grid;
}

// The scene and its colour notes, one line each, as out writes them.
std::string scene_and_notes(SceneOutput& out, const Grid& grid, const PlotSettings& settings) {
  std::string notes;
  for (const ColorNote& note : write_scene(out, grid, settings)) notes += color_note_line(note);
  return notes;
}

// Every writer that loops over the rows, with buffers so small that a range
// is one row, and large enough that it is several, the last one shorter.
TEST(SceneOutputParts, GiveTheBytesAndNotesOfThePlainLoops) {
  const std::unique_ptr<Grid> grid = parts_grid();
  struct Case {
    const char* what;
    void (*set)(PlotSettings&);
  };
  const Case cases[] = {
      {"surface and wire frame", [](PlotSettings&) {}},
      {"one colour", [](PlotSettings& s) { s.rainbow = false; }},
      {"reversed axes", [](PlotSettings& s) { s.xdir = -s.xdir, s.ydir = -s.ydir, s.zdir = -s.zdir; }},
      {"boxes", [](PlotSettings& s) { s.surface = s.wireframe = false, s.bar_graph = BarKind::kBoxes; }},
      {"pillars", [](PlotSettings& s) { s.surface = s.wireframe = false, s.bar_graph = BarKind::kPillars; }},
  };
  const SceneOutput::Workers kPlain{0, 0}, kParts{3, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlotSettings settings;
    c.set(settings);
    std::string plain;
    SceneOutput reference(SceneOutput::kBufferSize, kPlain);
    reference.open_memory(&plain);
    const std::string plain_notes = scene_and_notes(reference, *grid, settings);
    ASSERT_TRUE(reference.commit());
    EXPECT_EQ(plain_notes.empty(), !settings.rainbow);

    for (const std::size_t buffer : {SceneOutput::kMaxReserve, std::size_t{7000}}) {
      SCOPED_TRACE(buffer);
      std::string text;
      SceneOutput memory(buffer, kParts);
      memory.open_memory(&text);
      EXPECT_EQ(scene_and_notes(memory, *grid, settings), plain_notes);
      ASSERT_TRUE(memory.commit());
      EXPECT_EQ(text, plain) << testing::first_difference(plain, text);

      testing::TempDir dir;
      SceneOutput file(buffer, kParts);
      ASSERT_TRUE(file.open(dir.file("parts.scn")));
      EXPECT_EQ(scene_and_notes(file, *grid, settings), plain_notes);
      ASSERT_TRUE(file.commit());
      const std::string written = testing::read_file_bytes(dir.file("parts.scn"));
      EXPECT_EQ(written, plain) << testing::first_difference(plain, written);
    }
  }
}

// A failed write while the ranges run: nothing reaches the sink after it,
// what came before is the start of the scene, and the commit fails.
TEST(SceneOutputParts, FailedWriteEndsTheOutput) {
  const std::unique_ptr<Grid> grid = parts_grid();
  std::string plain;
  SceneOutput reference(SceneOutput::kBufferSize, {0, 0});
  reference.open_memory(&plain);
  scene_and_notes(reference, *grid, PlotSettings{});
  ASSERT_TRUE(reference.commit());
  for (const int fail_at : {0, 3, 30}) {
    SCOPED_TRACE(fail_at);
    RecordingSink sink;
    sink.fail_at = fail_at;
    SceneOutput out(SceneOutput::kMaxReserve, {3, 0});
    out.open(sink);
    scene_and_notes(out, *grid, PlotSettings{});
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(sink.writes.size(), static_cast<std::size_t>(fail_at) + 1);
    EXPECT_EQ(plain.substr(0, sink.bytes.size()), sink.bytes);
  }
}

// Each way to break a reservation, and the message a checked build aborts
// with.
TEST(SceneOutputDeathTest, CheckedBuildsCatchBrokenReservations) {
  if (!SceneOutput::kCheckedWrites) GTEST_SKIP() << "reservations are checked only in checked builds";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*write)(SceneOutput& out);
    const char* message;
  };
  const Case cases[] = {
      {"one byte past the room", [](SceneOutput& out) { out.advance(out.reserve(8) + 9); },
       "advance\\(\\) past the reserved room"},
      {"backwards", [](SceneOutput& out) { out.advance(out.reserve(8) - 1); },
       "advance\\(\\) past the reserved room"},
      {"without a reservation", [](SceneOutput& out) { out.advance(nullptr); },
       "advance\\(\\) without reserve\\(\\)"},
      {"twice on one reservation",
       [](SceneOutput& out) {
         char* p = out.reserve(8);
         out.advance(p + 4);
         out.advance(p + 8);
       },
       "advance\\(\\) without reserve\\(\\)"},
      {"after another write",
       [](SceneOutput& out) {
         char* p = out.reserve(8);
         out.put("x");
         out.advance(p + 4);
       },
       "advance\\(\\) without reserve\\(\\)"},
      {"more than any buffer", [](SceneOutput& out) { out.reserve(SceneOutput::kMaxReserve + 1); },
       "more than kMaxReserve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          RecordingSink sink;
          SceneOutput out;
          out.open(sink);
          c.write(out);
        },
        c.message);
  }
}

}  // namespace
}  // namespace surfgram
