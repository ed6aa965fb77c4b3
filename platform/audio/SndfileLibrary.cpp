/*
 * Fills a table of libsndfile functions by name at run time and shares that one table with every
 * caller.
 */
#include "platform/audio/SndfileLibrary.h"

#include "platform/core/LazyLibrary.h"

namespace platform::audio {

namespace {

SndfileLibrary load() {
  // Static because the function pointers in the table outlive this call and depend on the library
  // staying loaded.
  static LazyLibrary library("libsndfile.so.1");
  SndfileLibrary f{};
  requireFunction(library, f.open, "sf_open");
  requireFunction(library, f.open_virtual, "sf_open_virtual");
  requireFunction(library, f.close, "sf_close");
  requireFunction(library, f.strerror, "sf_strerror");
  requireFunction(library, f.readf_float, "sf_readf_float");
  requireFunction(library, f.writef_float, "sf_writef_float");
  return f;
}

}  // namespace

const SndfileLibrary& sndfile() {
  static const SndfileLibrary functions = load();
  return functions;
}

}  // namespace platform::audio
