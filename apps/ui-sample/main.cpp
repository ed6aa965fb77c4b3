// ui-sample: draws a sample view tree in light and dark appearance to PNG.
//   ui-sample [--profile NAME|FILE.json] --out DIR
#include "apps/ui-sample/SampleTree.h"
#include "platform/ui/render/SnapshotProgram.h"

int main(int argc, char** argv) {
  return platform::ui::render::runSnapshotProgram(
      argc, argv, "ui-sample", uisample::makeSampleWindow, "sample-light.png", "sample-dark.png");
}
