/*
 * Writes a fixed camera block, then one bgcolor tag whose three channels come from the settings
 * and are printed between literal pieces of the tag's text.
 */
#include "surfgram/scene/header.h"

namespace surfgram {

void write_header(SceneOutput& out, const PlotSettings& settings) {
  out.put(
      "<set_camera>\n"
      " <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n"
      " <position x=\"120\" y=\"130\" z=\"140\" />\n"
      " <pointat x=\"0\" y=\"-5\" z=\"0\" />\n"
      "</set_camera>\n"
      "<bgcolor r=\"");
  out.num(settings.bg_red);
  out.put("\" g=\"");
  out.num(settings.bg_green);
  out.put("\" b=\"");
  out.num(settings.bg_blue);
  out.put("\"/>\n");
}

}  // namespace surfgram
