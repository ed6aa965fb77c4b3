#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Events/AnalyticsEvent.h"
#include "SharedAppKit/Events/UserEvent.h"

namespace sharedappkit {

// One analytics back end. The boolean results say whether the recorder
// handled the event.
class UserEventRecorder {
 public:
  using Names = std::vector<std::string>;

  virtual ~UserEventRecorder() = default;

  virtual int eventCount() const = 0;
  virtual int sessionEventCount() const = 0;
  virtual bool recordFirstLaunch() = 0;
  virtual bool recordView(const std::string& screen, const std::optional<std::string>& type,
                          const std::optional<std::string>& position,
                          const std::optional<AnyDictionary>& config,
                          const std::optional<Names>& other) = 0;
  virtual bool recordAppLaunch(const std::optional<Names>& other) = 0;
  virtual bool recordTap(const std::string& screen, const std::string& button,
                         const std::optional<Names>& other) = 0;
  virtual bool recordTranslation(const std::string& sourceDialect, const std::string& targetDialect,
                                 bool online, const std::optional<std::string>& error) = 0;
  virtual bool recordStartOffline() = 0;
  virtual bool recordError(const std::string& type,
                           const std::optional<std::string>& description) = 0;
  virtual bool recordCustomEvent(const std::string& eventName,
                                 const std::optional<StringDictionary>& parameters) = 0;
  virtual void setUserProperty(const std::string& value, const std::string& key) = 0;
  virtual void setUserID(const std::string& id) = 0;
  virtual bool recordNamedEvent(const std::string& name,
                                const std::map<std::string, Trackable>& properties) = 0;
  virtual void track(AnalyticsEvent event, const AnyDictionary& properties) = 0;
  virtual bool recordDownload(const std::string& languagePack, const std::string& provider) = 0;

  // Turns the event into exactly one of the operations above and gives its
  // result. Not virtual: every recorder maps events the same way and differs
  // only in what the operations do.
  bool recordEvent(const UserEvent& event);
};

}  // namespace sharedappkit
