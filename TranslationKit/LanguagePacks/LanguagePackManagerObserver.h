#pragma once

#include <optional>

#include "FoundationKit/Observers/WeakObservable.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "TranslationKit/LanguagePacks/PackManagerCore.h"
#include "platform/core/Error.h"

namespace translationkit {

class LanguagePackManager;

// Told of each step of the manager's work, the manager first. Start and end
// of a download come on the main queue; progress on the thread that stored
// it; the end of an installation on the unpacking queue; a removal on the
// caller's thread.
class LanguagePackManagerObserver : public virtual foundationkit::AnyObject {
 public:
  using Error = std::optional<platform::Error>;

  virtual void didStartDownloadOf(LanguagePackManager& manager, const LanguagePack& pack) = 0;
  virtual void didUpdateProgress(LanguagePackManager& manager, const PackProgress& progress,
                                 const LanguagePack& pack) = 0;
  virtual void didEndDownloadOf(LanguagePackManager& manager, const LanguagePack& pack,
                                const Error& error) = 0;
  virtual void didFinishInstalling(LanguagePackManager& manager, const LanguagePack& pack,
                                   const Error& error) = 0;
  virtual void didRemove(LanguagePackManager& manager, const LanguagePack& pack,
                         const Error& error) = 0;
};

}  // namespace translationkit
