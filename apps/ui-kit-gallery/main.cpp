// ui-kit-gallery: draws the shared UI kit in light and dark appearance to PNG.
//   ui-kit-gallery [--profile NAME|FILE.json] --out DIR
#include "apps/ui-kit-gallery/KitGallery.h"
#include "platform/ui/render/SnapshotProgram.h"

int main(int argc, char** argv) {
  return platform::ui::render::runSnapshotProgram(
      argc, argv, "ui-kit-gallery", kitgallery::makeKitWindow, "kit-light.png", "kit-dark.png");
}
