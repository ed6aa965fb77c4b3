#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace stilora {

// The emotions the mood endpoint names, in their fixed order. The wire form
// of each is its `rawValue`, matched exactly (case-sensitive).
enum class MoodLabel {
  unknown,
  anger,
  anticipation,
  disgust,
  fear,
  joy,
  love,
  optimism,
  pessimism,
  sadness,
  surprise,
  trust,
  neutral,
  overview,
};

// Every label, in order.
const std::array<MoodLabel, 14>& allMoodLabels();
std::string_view rawValue(MoodLabel label);
// The label whose wire form is exactly `text`; absent for any other text.
std::optional<MoodLabel> moodLabel(std::string_view text);

// One emotion the text carries, with the server's confidence in it.
struct MoodDetectionResult {
  MoodLabel label = MoodLabel::unknown;
  double confidence = 0;

  bool operator==(const MoodDetectionResult&) const = default;
};

}  // namespace stilora
