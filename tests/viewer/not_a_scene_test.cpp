// Files that are not scenes, and what the message tells of them.

#include "viewer/not_a_scene.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

TEST(NotAScene, MatrixTextIsTold) {
  struct Row {
    const char* text;
    bool matrix;
  };
  const Row rows[] = {
      {"1\n2\n3\nnext\n4\n5\n6\n", true},      // the plain layout
      {"0,1,2\n0.5,1e3,-2\n", true},           // CSV with column numbers
      {"a,b,c\n1,2,3\n4,5,6\n7,8,9\n", true},  // a header of names among many numbers
      {"x y\n", false},                        // no numbers
      {"42\n", false},                         // one number is no matrix
      {"<quad>1 2 3 4</quad>\n", false},       // tags: a scene, if a broken one
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(looks_like_matrix(row.text), row.matrix);
  }
}

// The first bytes of files people give the viewer by mistake, and what the
// message makes of them; any other start is left to the parser.
TEST(NotAScene, KnownKindsAreNamed) {
  struct Row {
    std::string start;
    const char* named;  // in the message; null: no kind
  };
  const Row rows[] = {
      {std::string("glTF\x02\0\0\0", 8),
       "is a glTF model (binary glTF, .glb), not a scene file; scenevu reads scene"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "is a PNG picture"},
      {"\x93NUMPY\x01\0v\0", "it is a NumPy array file"},
      {"\xff\xd8\xff\xe0", "JPEG"},
      {std::string("II*\0\x08\0", 6), "TIFF"},
      {"%PDF-1.7\n", "PDF"},
      {"\x1f\x8b\x08\0", "gzip"},
      {"<camera/>", nullptr},
      {"gltf", nullptr},    // the magic is case-sensitive
      {"\x89PN", nullptr},  // too short to be sure
      {"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string message = known_kind_message(row.start);
    if (row.named)
      EXPECT_NE(message.find(row.named), std::string::npos) << message;
    else
      EXPECT_EQ(message, "");
  }
}

}  // namespace
}  // namespace scenevu
