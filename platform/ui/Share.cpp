/*
 * Hands shared items to one process-wide sink, held in an atomic pointer that is null until one is
 * installed. The view controller passes its items on when it appears, and the outbox sink puts
 * them into a folder as files. Without a sink, items and failure reports are dropped.
 */
#include "platform/ui/Share.h"

#include <atomic>
#include <fstream>
#include <iostream>
#include <system_error>

namespace platform::ui {

namespace {
std::atomic<ShareSink*>& installed() {
  static std::atomic<ShareSink*> sink{nullptr};
  return sink;
}
}  // namespace

ShareSink* ShareSink::current() { return installed().load(); }
void ShareSink::install(ShareSink* sink) { installed() = sink; }

void OutboxShareSink::share(const std::vector<ActivityItem>& items) {
  ++shared_;
  std::error_code error;
  std::filesystem::create_directories(outbox_, error);
  size_t text = 0;
  for (const auto& item : items) {
    std::filesystem::path written;
    if (item.kind == ActivityItem::Kind::text) {
      // The first number is the call and the second counts the texts within it: a first call with
      // text, file, text writes share-1-1.txt and share-1-2.txt.
      written =
          outbox_ / ("share-" + std::to_string(shared_) + "-" + std::to_string(++text) + ".txt");
      std::ofstream(written, std::ios::binary | std::ios::trunc) << item.text;
    } else {
      written = outbox_ / item.file.filename();
      // The error_code overload reports failure without throwing, so a file that can't be copied
      // is counted and the items after it still go out.
      std::filesystem::copy_file(item.file, written,
                                 std::filesystem::copy_options::overwrite_existing, error);
      if (error) {
        ++failures_;
        std::cerr << "share: " << item.file.string() << ": " << error.message() << "\n";
        continue;
      }
    }
    std::cout << written.string() << "\n";
  }
  std::cout.flush();
}

void OutboxShareSink::shareFailed(const Error& error) {
  ++failures_;
  std::cerr << "share failed: " << error.localizedDescription() << "\n";
}

void reportShareFailure(const Error& error) {
  if (auto* sink = ShareSink::current()) sink->shareFailed(error);
}

void ActivityViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (auto* sink = ShareSink::current()) sink->share(activityItems);
}

}  // namespace platform::ui
