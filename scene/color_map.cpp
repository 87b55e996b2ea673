#include "scene/scene.h"

namespace surfgram {

void color_rainbow(float value, float lower, float upper, float& red, float& green, float& blue,
                   std::FILE* console) {
  (void)value, (void)lower, (void)upper, (void)console;
  red = green = blue = 0;  // TODO
}

}  // namespace surfgram
