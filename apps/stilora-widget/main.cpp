// The widget extension's entry: the framework's bundle entry runs the
// bundle of both widgets.

#include <memory>

#include "platform/widgets/render/WidgetBundleMain.h"
#include "widget/StiloraWidgets.h"

int main(int argc, char** argv) {
  return platform::widgets::runWidgetBundle(std::make_shared<widget::StiloraWidgets>(), argc, argv);
}
