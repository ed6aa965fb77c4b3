/*
 * One constant table serves both conversions and the list of cases, so the three cannot disagree.
 */
#include "FoundationKit/AppContext/TranslationApp.h"

#include <array>
#include <utility>

namespace foundationkit {
namespace {

// The order here is the order allCases() returns, so it has to follow the enum's declaration.
constexpr std::array<std::pair<TranslationApp, std::string_view>, 5> kRawValues = {{
    {TranslationApp::main, "main"},
    {TranslationApp::keyboard, "keyboard"},
    {TranslationApp::todayWidget, "widget"},
    {TranslationApp::message, "message"},
    {TranslationApp::stilora, "stilora"},
}};

}  // namespace

std::string_view toString(TranslationApp app) {
  for (const auto& [candidate, raw] : kRawValues)
    if (candidate == app) return raw;
  // A value outside the table gives an empty view, which fromString would answer with nullopt.
  return {};
}

template <>
std::optional<TranslationApp> fromString<TranslationApp>(std::string_view rawValue) {
  for (const auto& [app, raw] : kRawValues)
    if (raw == rawValue) return app;
  return std::nullopt;
}

std::vector<TranslationApp> TranslationApps::allCases() {
  std::vector<TranslationApp> cases;
  for (const auto& [app, raw] : kRawValues) cases.push_back(app);
  return cases;
}

}  // namespace foundationkit
