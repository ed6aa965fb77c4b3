/*
 * Declares a recorder for tests that answers each operation with one preset result and remembers
 * the calls. Tests register it with a tracker or call `recordEvent` on it directly, then compare
 * `calls()` with the `RecorderCall` values they expect. The operations meet in the private `keep`,
 * so the call list is the only state they change.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SharedAppKit/Events/UserEventRecorder.h"

namespace sharedappkit::testing {

// One operation a recorder was asked for, with its arguments in order as
// JSON (absent ones as null).
struct RecorderCall {
  std::string operation;
  // An array by default, so a call built from a name alone equals the recorded call of an
  // operation without arguments.
  nlohmann::json arguments = nlohmann::json::array();
  friend bool operator==(const RecorderCall&, const RecorderCall&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of `RecorderCall`.
void PrintTo(const RecorderCall& call, std::ostream* out);

// Keeps every operation it is asked for; each answers `answer`.
class RecordingEventRecorder : public UserEventRecorder {
 public:
  // Pass false to check that a caller really hands the operation's result on.
  explicit RecordingEventRecorder(bool answer = true) : answer_(answer) {}

  // A reference to the live list: later operations show up in it, and `clear()` empties it. Copy
  // it to keep a snapshot.
  const std::vector<RecorderCall>& calls() const { return calls_; }
  // Forgets the calls but keeps the preset answer; both counts return to zero.
  void clear() { calls_.clear(); }

  // Counts every kept call, including `track`, `setUserProperty` and `setUserID`, not just usage
  // events.
  int eventCount() const override { return static_cast<int>(calls_.size()); }
  // The same number as `eventCount()`, as no sessions are told apart here.
  int sessionEventCount() const override { return static_cast<int>(calls_.size()); }
  bool recordFirstLaunch() override;
  bool recordView(const std::string& screen, const std::optional<std::string>& type,
                  const std::optional<std::string>& position,
                  const std::optional<AnyDictionary>& config,
                  const std::optional<Names>& other) override;
  bool recordAppLaunch(const std::optional<Names>& other) override;
  bool recordTap(const std::string& screen, const std::string& button,
                 const std::optional<Names>& other) override;
  bool recordTranslation(const std::string& sourceDialect, const std::string& targetDialect,
                         bool online, const std::optional<std::string>& error) override;
  bool recordStartOffline() override;
  bool recordError(const std::string& type, const std::optional<std::string>& description) override;
  bool recordCustomEvent(const std::string& eventName,
                         const std::optional<StringDictionary>& parameters) override;
  void setUserProperty(const std::string& value, const std::string& key) override;
  void setUserID(const std::string& id) override;
  bool recordNamedEvent(const std::string& name,
                        const std::map<std::string, Trackable>& properties) override;
  void track(AnalyticsEvent event, const AnyDictionary& properties) override;
  bool recordDownload(const std::string& languagePack, const std::string& provider) override;

 private:
  // Appends the call and returns `answer_`, which lets each boolean operation be a single return
  // statement.
  bool keep(std::string operation, nlohmann::json arguments);

  bool answer_;
  std::vector<RecorderCall> calls_;
};

}  // namespace sharedappkit::testing
