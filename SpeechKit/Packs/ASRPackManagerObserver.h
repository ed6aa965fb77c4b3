#pragma once

#include <optional>

#include "FoundationKit/Observers/WeakObservable.h"
#include "SpeechKit/Packs/ASRPack.h"
#include "TranslationKit/LanguagePacks/PackManagerCore.h"
#include "platform/core/Error.h"

namespace speechkit {

class ASRPackManager;

// Told of each step of the speech pack manager's work, the manager first.
// Start and end of a download come on the main queue; progress on the
// thread that stored it; the end of an installation on the unpacking queue;
// a removal on the caller's thread.
class ASRPackManagerObserver : public virtual foundationkit::AnyObject {
 public:
  using Error = std::optional<platform::Error>;

  virtual void didStartDownloadOf(ASRPackManager& manager, const ASRPack& pack) = 0;
  virtual void didUpdateProgress(ASRPackManager& manager,
                                 const translationkit::PackProgress& progress,
                                 const ASRPack& pack) = 0;
  virtual void didEndDownloadOf(ASRPackManager& manager, const ASRPack& pack,
                                const Error& error) = 0;
  virtual void didFinishInstalling(ASRPackManager& manager, const ASRPack& pack,
                                   const Error& error) = 0;
  virtual void didRemove(ASRPackManager& manager, const ASRPack& pack, const Error& error) = 0;
};

}  // namespace speechkit
