/*
 * Binds libcurl at run time and shares one table of its functions across the process. The first
 * call to `curl()` runs `load()`, which looks up the functions one by one and then runs the global
 * set-up; later calls return the finished table. `curlIsLoaded()` asks the same library object
 * without going through `load()`.
 */
#include "platform/net/CurlLibrary.h"

#include "platform/core/LazyLibrary.h"

namespace platform::net {

namespace {

LazyLibrary& library() {
  static LazyLibrary instance("libcurl.so.4");
  return instance;
}

CurlLibrary load() {
  CurlLibrary f{};
  auto& lib = library();
  // The compiler cannot check that the name in the string belongs to the field beside it, so a new
  // entry must have both matched by hand.
  requireFunction(lib, f.global_init, "curl_global_init");
  requireFunction(lib, f.free, "curl_free");
  requireFunction(lib, f.easy_init, "curl_easy_init");
  requireFunction(lib, f.easy_setopt, "curl_easy_setopt");
  requireFunction(lib, f.easy_getinfo, "curl_easy_getinfo");
  requireFunction(lib, f.easy_perform, "curl_easy_perform");
  requireFunction(lib, f.easy_reset, "curl_easy_reset");
  requireFunction(lib, f.easy_cleanup, "curl_easy_cleanup");
  requireFunction(lib, f.easy_strerror, "curl_easy_strerror");
  requireFunction(lib, f.easy_send, "curl_easy_send");
  requireFunction(lib, f.easy_recv, "curl_easy_recv");
  requireFunction(lib, f.slist_append, "curl_slist_append");
  requireFunction(lib, f.slist_free_all, "curl_slist_free_all");
  requireFunction(lib, f.multi_init, "curl_multi_init");
  requireFunction(lib, f.multi_cleanup, "curl_multi_cleanup");
  requireFunction(lib, f.multi_add_handle, "curl_multi_add_handle");
  requireFunction(lib, f.multi_remove_handle, "curl_multi_remove_handle");
  requireFunction(lib, f.multi_perform, "curl_multi_perform");
  requireFunction(lib, f.multi_info_read, "curl_multi_info_read");
  requireFunction(lib, f.multi_timeout, "curl_multi_timeout");
  requireFunction(lib, f.multi_poll, "curl_multi_poll");
  requireFunction(lib, f.multi_wakeup, "curl_multi_wakeup");
  requireFunction(lib, f.url, "curl_url");
  requireFunction(lib, f.url_set, "curl_url_set");
  requireFunction(lib, f.url_get, "curl_url_get");
  requireFunction(lib, f.url_cleanup, "curl_url_cleanup");
  // Not thread-safe in libcurl: done here, under the static's own guard.
  f.global_init(CURL_GLOBAL_DEFAULT);
  return f;
}

}  // namespace

const CurlLibrary& curl() {
  // Threads that arrive during the first call wait here until `load()` returns, so none sees a
  // table half filled or used before the global set-up.
  static const CurlLibrary functions = load();
  return functions;
}

bool curlIsLoaded() { return library().isLoaded(); }

}  // namespace platform::net
