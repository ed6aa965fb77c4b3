/*
 * Exercises the in-memory cache through its public methods: storing and matching, eviction by
 * recency, clearing on the memory warning, and use from several threads at once. Small helpers
 * build results from the built-in dialect table with just enough content for the cache to file
 * them. Caches are local to their test, so entries don't carry over, but they observe the one
 * default notification centre, and a posted warning reaches whichever caches are alive. The
 * threaded tests join their writers before checking, and their part limit is high enough that
 * eviction can't explain a lost part.
 */
#include "TranslationKit/Translation/MemoryTranslationCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "platform/dispatch/MemoryWarning.h"

namespace translationkit {
namespace {

using Texts = MultipartTranslation::Texts;
using platform::dispatch::kApplicationDidReceiveMemoryWarningNotification;
using platform::dispatch::NotificationCenter;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// The source side carries a dialect but no parts, because addMultipartTranslation takes only the
// dialect from it and learns the texts from the target.
MultipartTranslationResult parts(DialectKey source, DialectKey target, Texts translated) {
  return MultipartTranslationResult(MultipartTranslation({}, dialect(source)),
                                    MultipartTranslation(std::move(translated), dialect(target)),
                                    nlohmann::json::object());
}

// The text is the same on both sides: the cache stores the pointer as an opaque std::any, so the
// content serves only to tell results apart.
std::shared_ptr<const TextTranslationResult> result(const std::string& text) {
  return std::make_shared<const TextTranslationResult>(
      TextTranslation::plain(text, dialect(DialectKey::en_us)),
      TextTranslation::plain(text, dialect(DialectKey::de)), std::nullopt, std::nullopt,
      nlohmann::json::object());
}

void postWarning() {
  NotificationCenter::defaultCenter()->post(kApplicationDidReceiveMemoryWarningNotification);
}

TEST(MemoryTranslationCacheTest, TextResultsByKey) {
  MemoryTranslationCache cache;
  const auto stored = result("Haus");
  cache.addTextTranslation(stored, "k1");
  const auto found = cache.textTranslation("k1");
  // std::any_cast needs the exact stored type, const included. The pointer form gives null on a
  // mismatch and ends the test here, where the cast by value below would throw.
  ASSERT_NE(std::any_cast<std::shared_ptr<const TextTranslationResult>>(&found), nullptr);
  // Compares pointers, so the cache must hand back the very object that was stored, not an equal
  // one.
  EXPECT_EQ(std::any_cast<std::shared_ptr<const TextTranslationResult>>(found), stored);
  EXPECT_FALSE(cache.textTranslation("k2").has_value());
  // Any object may be stored; readers judge it.
  cache.addTextTranslation(std::string("not a result"), "k1");
  EXPECT_EQ(std::any_cast<std::string>(cache.textTranslation("k1")), "not a result");
}

// The asked texts (x, y, z, w) differ from the stored ones to show that only part keys decide a
// match. In the first row the second add replaces B1 with B2 and keeps A1, so a, b and c hit,
// while d comes back in `missing` with its asked text. A source of auto_ is no wildcard: it forms
// a pair key of its own.
TEST(MemoryTranslationCacheTest, MultipartMatching) {
  const struct {
    const char* name;
    std::vector<MultipartTranslationResult> added;
    Texts asked;
    DialectKey source;
    DialectKey target;
    Texts hits;
    Texts missing;
  } rows[] = {
      {"union, later text wins",
       {parts(DialectKey::en_us, DialectKey::de, {{"a", "A1"}, {"b", "B1"}}),
        parts(DialectKey::en_us, DialectKey::de, {{"b", "B2"}, {"c", "C2"}})},
       {{"a", "x"}, {"b", "y"}, {"c", "z"}, {"d", "w"}},
       DialectKey::en_us,
       DialectKey::de,
       {{"a", "A1"}, {"b", "B2"}, {"c", "C2"}},
       {{"d", "w"}}},
      {"another source is another pair",
       {parts(DialectKey::en_us, DialectKey::de, {{"a", "A"}})},
       {{"a", "x"}},
       DialectKey::auto_,
       DialectKey::de,
       {},
       {{"a", "x"}}},
      {"no stored map", {}, {{"a", "x"}}, DialectKey::en_us, DialectKey::de, {}, {{"a", "x"}}},
      {"stored empty map",
       {parts(DialectKey::en_us, DialectKey::de, {})},
       {{"a", "x"}},
       DialectKey::en_us,
       DialectKey::de,
       {},
       {{"a", "x"}}},
      {"empty request",
       {parts(DialectKey::en_us, DialectKey::de, {{"a", "A"}})},
       {},
       DialectKey::en_us,
       DialectKey::de,
       {},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh cache for each row, since several rows use the same dialect pair and would otherwise
    // see parts added by an earlier one.
    MemoryTranslationCache cache;
    for (const auto& added : row.added) cache.addMultipartTranslation(added);
    const auto match =
        cache.matchMultipartTranslations(row.asked, dialect(row.source), dialect(row.target));
    // Holds for the rows without hits too: finding nothing is an answer with everything missing,
    // not nullopt.
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->hits, row.hits);
    EXPECT_EQ(match->missing, row.missing);
  }
}

TEST(MemoryTranslationCacheTest, LeastRecentlyUsedEntriesGoFirst) {
  // Room for three text results and four parts counted over all pairs.
  MemoryTranslationCache cache(3, 4);
  for (const char* key : {"k1", "k2", "k3"}) cache.addTextTranslation(result(key), key);
  EXPECT_TRUE(cache.textTranslation("k1").has_value());  // now the most recent
  // The lookup above left the order k1, k3, k2, so the fourth entry pushes out k2 although k1 was
  // added first.
  cache.addTextTranslation(result("k4"), "k4");
  EXPECT_TRUE(cache.textTranslation("k1").has_value());
  EXPECT_FALSE(cache.textTranslation("k2").has_value());
  EXPECT_TRUE(cache.textTranslation("k3").has_value());

  cache.addMultipartTranslation(parts(DialectKey::en_us, DialectKey::de, {{"a", "A"}, {"b", "B"}}));
  // The pairs now weigh 2 + 1 = 3. The empty request that follows hits nothing, yet looking up the
  // pair still moves German ahead of French.
  cache.addMultipartTranslation(parts(DialectKey::en_us, DialectKey::fr_fr, {{"a", "A"}}));
  (void)cache.matchMultipartTranslations({}, dialect(DialectKey::en_us), dialect(DialectKey::de));
  // Two more parts pass the limit of four: the pair used least lately goes whole.
  cache.addMultipartTranslation(
      parts(DialectKey::en_us, DialectKey::es_es, {{"a", "A"}, {"b", "B"}}));
  // The Spanish pair brought the total to 5, and dropping French (1) brings it back to 4, so
  // German and Spanish both stay.
  EXPECT_EQ(cache
                .matchMultipartTranslations({{"a", ""}}, dialect(DialectKey::en_us),
                                            dialect(DialectKey::fr_fr))
                ->hits.size(),
            0u);
  EXPECT_EQ(cache
                .matchMultipartTranslations({{"a", ""}}, dialect(DialectKey::en_us),
                                            dialect(DialectKey::de))
                ->hits.size(),
            1u);
}

TEST(MemoryTranslationCacheTest, TheDefaultTextLimitKeepsAnEntryLookedUpMeanwhile) {
  MemoryTranslationCache cache;
  cache.addTextTranslation(result("first"), "k0");
  cache.addTextTranslation(result("second"), "k1");
  // Fills the store to exactly 512 entries, k0 to k511, so nothing has been dropped yet and k0 is
  // the oldest until the next lookup.
  for (int i = 2; i < 512; ++i) cache.addTextTranslation(result("x"), "k" + std::to_string(i));
  EXPECT_TRUE(cache.textTranslation("k0").has_value());
  cache.addTextTranslation(result("513th"), "k512");
  EXPECT_TRUE(cache.textTranslation("k0").has_value());
  // With k0 refreshed, k1 was the oldest when the 513th entry arrived.
  EXPECT_FALSE(cache.textTranslation("k1").has_value());
  EXPECT_TRUE(cache.textTranslation("k512").has_value());
}

TEST(MemoryTranslationCacheTest, MemoryWarningsEmptyBothStores) {
  auto cache = std::make_unique<MemoryTranslationCache>();
  cache->addTextTranslation(result("Haus"), "k");
  cache->addMultipartTranslation(parts(DialectKey::en_us, DialectKey::de, {{"a", "A"}}));
  // The warning comes from a thread that never touched the cache. Joining it first means that the
  // clear has to be finished once the post has returned.
  std::thread poster(postWarning);
  poster.join();
  EXPECT_FALSE(cache->textTranslation("k").has_value());
  EXPECT_TRUE(cache
                  ->matchMultipartTranslations({{"a", "x"}}, dialect(DialectKey::en_us),
                                               dialect(DialectKey::de))
                  ->hits.empty());
  // Compared with its own earlier value, so observers registered elsewhere in the process don't
  // disturb the check.
  const auto before = NotificationCenter::defaultCenter()->observerCount();
  cache.reset();
  EXPECT_EQ(NotificationCenter::defaultCenter()->observerCount(), before - 1);
  postWarning();  // touches nothing of the cache that is gone
}

// pairKey joins the two keys without a separator, so "a" + "bc" and "ab" + "c" would share one
// entry. A single such collision would leave the set smaller than the number of pairs.
TEST(MemoryTranslationCacheTest, PairKeysOfTheBuiltInTableAreDistinct) {
  std::set<std::string> keys;
  std::size_t pairs = 0;
  for (const auto& source : Dialect::dialects()) {
    for (const auto& target : Dialect::dialects()) {
      keys.insert(MemoryTranslationCache::pairKey(source, target));
      ++pairs;
    }
  }
  EXPECT_EQ(keys.size(), pairs);
}

TEST(MemoryTranslationCacheTest, WarningsFromAnotherThreadMeetConcurrentAdds) {
  // At most 4 * 500 = 2000 parts are added, far below the limit, so only a warning can remove
  // them. The 2000 text results do pass their limit of 512, which runs eviction alongside the
  // clears.
  MemoryTranslationCache cache(512, 100'000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        cache.addMultipartTranslation(parts(DialectKey::en_us, DialectKey::de, {{key, key}}));
        cache.addTextTranslation(result(key), key);
      }
    });
  }
  threads.emplace_back([] {
    for (int i = 0; i < 200; ++i) postWarning();
  });
  for (auto& thread : threads) thread.join();
  // Whatever survived the warnings is whole: a part is there with its text.
  const auto match = cache.matchMultipartTranslations(
      {{"0-499", ""}, {"3-499", ""}}, dialect(DialectKey::en_us), dialect(DialectKey::de));
  // How many hits remain depends on when the last warning fell, so none at all is accepted and
  // only the content is checked.
  for (const auto& [key, text] : match->hits) EXPECT_EQ(text, key);
  // With every thread joined no add can follow this warning, so the outcome no longer depends on
  // timing.
  postWarning();
  EXPECT_FALSE(cache.textTranslation("0-499").has_value());
}

// Each add takes the pair's stored parts, merges its own and puts them back. Were that not one
// locked step, two threads could start from the same parts and the later write would lose the
// other's addition.
TEST(MemoryTranslationCacheTest, ConcurrentAddsForOnePairAllLand) {
  MemoryTranslationCache cache(512, 100'000);
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        cache.addMultipartTranslation(parts(DialectKey::en_us, DialectKey::de, {{key, key}}));
      }
    });
  }
  // Reads the pair during the adds, when its stored map may be moved out for merging; the lock
  // must hide that state. The results are dropped, as hits depend on timing here.
  std::thread matcher([&] {
    while (!stop) {
      (void)cache.matchMultipartTranslations({{"0-0", ""}}, dialect(DialectKey::en_us),
                                             dialect(DialectKey::de));
    }
  });
  for (auto& thread : threads) thread.join();
  // Set only after the writers are done, so the matcher keeps running throughout the adds.
  stop = true;
  matcher.join();
  // The texts can stay empty because matching looks at keys alone. All 8 * 1000 parts fit the
  // limit of 100'000, so a count below 8000 means that an add was lost.
  Texts all;
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 1000; ++i) all.emplace(std::to_string(t) + "-" + std::to_string(i), "");
  }
  EXPECT_EQ(
      cache.matchMultipartTranslations(all, dialect(DialectKey::en_us), dialect(DialectKey::de))
          ->hits.size(),
      8000u);
}

}  // namespace
}  // namespace translationkit
