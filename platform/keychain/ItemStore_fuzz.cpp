// Reads arbitrary bytes as a keychain item file (anything with the user's
// account can write one) through the store: as the item whose name the file
// has, found by its name and by a search of the folder, then updated and
// deleted. Whatever the file holds, the store answers with a status, and a
// file it read as the item is the item asked for.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/keychain/ItemStore.h"

namespace {

using namespace platform::keychain;

struct Fixture {
  std::filesystem::path folder;
  std::filesystem::path itemFile;

  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "keychain-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = std::filesystem::path(pattern) / "keychain";
    ItemStore store(folder);
    if (store.add(query(), Bytes{'v'}) != status::success) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().front() != '.') itemFile = entry.path();
    if (itemFile.empty()) std::abort();
  }

  static Query query() {
    Query q;
    q.service = "svc";
    q.account = "acct";
    return q;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  std::ofstream(fixture.itemFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ItemStore store(fixture.folder);

  std::vector<Match> found;
  const Status byName =
      store.copyMatching(Fixture::query(), {.returnData = true, .returnAttributes = true}, found);
  if (byName == status::success) {
    if (found.size() != 1 || !found[0].attributes) std::abort();
    const auto& attributes = *found[0].attributes;
    if (std::get<std::string>(attributes.at(std::string(attribute::account))) != "acct")
      std::abort();
  } else if (byName != status::decodeError && byName != status::itemNotFound) {
    std::abort();
  }
  Query anyAccount;
  anyAccount.service = "svc";
  (void)store.copyMatching(anyAccount, {.returnData = true, .matchLimit = MatchLimit::all}, found);
  if (size > 0 && data[0] % 2 == 1) {
    (void)store.update(Fixture::query(), Bytes{'w'});
    (void)store.remove(Fixture::query());
  }
  return 0;
}
