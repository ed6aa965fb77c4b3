#pragma once

// The synonyms widget: the logo, the word in large bold letters underlined
// in green, and its synonyms below, one column in the small widget and rows
// of two in the medium one, fading from the first row to the last.

#include <string>
#include <vector>

#include "platform/widgets/View.h"
#include "platform/widgets/WidgetFamily.h"
#include "widget/Data/WidgetEntries.h"

namespace widget {

// 0.8 − 0.2 × position; 0 or less draws nothing.
double synonymOpacity(size_t position);

struct WordText {
  static constexpr const char* name = "WordText";
  std::string text;

  platform::widgets::ViewNode body() const;
};

struct SynonymText {
  static constexpr const char* name = "SynonymText";
  std::string text;
  double opacity = 1;

  platform::widgets::ViewNode body() const;
};

// Rows of the enclosing word block, one synonym each: no stack of its own.
struct SmallSynonymsView {
  static constexpr const char* name = "SmallSynonymsView";
  std::vector<Synonym> synonyms;

  platform::widgets::ViewNode body() const;
};

struct MediumSynonymsView {
  static constexpr const char* name = "MediumSynonymsView";
  std::vector<Synonym> synonyms;

  platform::widgets::ViewNode body() const;
};

struct SynonymsWidgetView {
  static constexpr const char* name = "SynonymsWidgetView";
  platform::widgets::WidgetFamily family =
      platform::widgets::EnvironmentValues::current().widgetFamily;
  Word word;

  platform::widgets::ViewNode body() const;
};

struct SynonymsWidgetEntryView {
  static constexpr const char* name = "SynonymsWidgetEntryView";
  SynonymsWidgetEntry entry;

  platform::widgets::ViewNode body() const;
};

}  // namespace widget
