/*
 * Translates mood labels to and from their wire forms by searching one table, whose row order is
 * also the order in which the labels are listed.
 */
#include "StiloraKeyboard/Mood/MoodDetectionResult.h"

#include <utility>

namespace stilora {
namespace {

constexpr std::pair<MoodLabel, std::string_view> kRawValues[] = {
    {MoodLabel::unknown, "unknown"},
    {MoodLabel::anger, "anger"},
    {MoodLabel::anticipation, "anticipation"},
    {MoodLabel::disgust, "disgust"},
    {MoodLabel::fear, "fear"},
    {MoodLabel::joy, "joy"},
    {MoodLabel::love, "love"},
    {MoodLabel::optimism, "optimism"},
    {MoodLabel::pessimism, "pessimism"},
    {MoodLabel::sadness, "sadness"},
    {MoodLabel::surprise, "surprise"},
    {MoodLabel::trust, "trust"},
    {MoodLabel::neutral, "neutral"},
    {MoodLabel::overview, "overview"},
};

}  // namespace

// Built once, on first use. The array's size and the table's row count must agree: an extra row
// would be left out, and a missing one would make the loop read past the table.
const std::array<MoodLabel, 14>& allMoodLabels() {
  static const std::array<MoodLabel, 14> labels = [] {
    std::array<MoodLabel, 14> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kRawValues[i].first;
    return out;
  }();
  return labels;
}

std::string_view rawValue(MoodLabel label) {
  for (const auto& [candidate, text] : kRawValues)
    if (candidate == label) return text;
  // Reached only by a value with no row.
  return "unknown";
}

std::optional<MoodLabel> moodLabel(std::string_view text) {
  for (const auto& [label, candidate] : kRawValues)
    if (candidate == text) return label;
  return std::nullopt;
}

}  // namespace stilora
