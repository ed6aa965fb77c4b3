#pragma once

#include <sndfile.h>

namespace platform::audio {

// The functions of libsndfile this layer calls, taken from the library when
// the first sound file is read or written: a process that never does (the
// keyboard, most of the time) does not map it nor the FLAC, Vorbis, Opus and
// MP3 codecs it brings.
struct SndfileLibrary {
  decltype(&::sf_open) open;
  decltype(&::sf_open_virtual) open_virtual;
  decltype(&::sf_close) close;
  decltype(&::sf_strerror) strerror;
  decltype(&::sf_readf_float) readf_float;
  decltype(&::sf_writef_float) writef_float;
};

// Loads libsndfile on the first call; a missing library ends the process
// with the reason.
const SndfileLibrary& sndfile();

}  // namespace platform::audio
