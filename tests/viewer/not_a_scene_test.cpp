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

}  // namespace
}  // namespace scenevu
