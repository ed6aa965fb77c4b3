#pragma once

#include <functional>

namespace platform::audio {

// The microphone permission of the audio session.
enum class RecordPermission { undetermined, granted, denied };

RecordPermission recordPermission();
// Asks when no answer is kept yet; the handler gets whether recording is
// allowed, on the permission store's queue (never inline, never on main).
void requestRecordPermission(std::function<void(bool granted)> handler);

}  // namespace platform::audio
