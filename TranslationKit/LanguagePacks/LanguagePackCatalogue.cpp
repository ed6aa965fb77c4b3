/*
 * Keeps the table of built-in translation packs and hands out references into one shared catalogue
 * built from it on first use. A lookup goes from a LanguagePack accessor to catalogue(), which
 * builds through makeCatalogue() when nothing is current and stores the result in State. The
 * accessors for single packs depend on table positions, while the public lists are separately
 * sorted copies. Building a pack asks for the download base under the same mutex that guards the
 * catalogue, so building happens with that mutex free. A test reset drops the cached base and
 * retires the catalogue instead of destroying it, so references given out earlier stay valid.
 */
#include "TranslationKit/LanguagePacks/detail/Catalogue.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "FoundationKit/Api/ApiEndpoint.h"

namespace translationkit {
namespace detail {
namespace {

using Id = LanguagePack::LanguageIdentifier;
using Provider = LanguagePack::Provider;

// One table line; makeCatalogue() supplies English as the first side of the pair.
struct Row {
  const char* packName;
  // Either a single dialect, as for the two Portuguese packs, or a whole language.
  Id second;
  Provider provider;
  int64_t downloadSize;
};

// The built-in packs; every one pairs English with the second side.
const std::vector<Row>& rows() {
  // Positions matter: makeCatalogue() and the accessor macro below address packs by index, so a
  // row inserted in the middle shifts every later one. For example, index 5 is "en-ru-v3" and
  // index 39 is "en-fr-v5". New rows belong at the end.
  static const std::vector<Row> table = {
      {"en-pt-BR-v3", Id::dialect(DialectKey::pt_br), Provider::quorvex(3), 12770984},
      {"en-pt-PT-v3", Id::dialect(DialectKey::pt_pt), Provider::quorvex(3), 7190903},
      {"en-zh-CN-v5", Id::language(LanguageKey::zh_cn), Provider::transformer(5), 14351603},
      {"en-pl-v3", Id::language(LanguageKey::pl), Provider::quorvex(3), 7203282},
      {"en-ar-v3", Id::language(LanguageKey::ar), Provider::quorvex(3), 7146431},
      {"en-ru-v3", Id::language(LanguageKey::ru), Provider::quorvex(3), 20008987},
      {"en-nl-v3", Id::language(LanguageKey::nl), Provider::quorvex(3), 13212162},
      {"en-tr-v3", Id::language(LanguageKey::tr), Provider::quorvex(3), 7177877},
      {"en-id-v3", Id::language(LanguageKey::id), Provider::quorvex(3), 7270984},
      {"en-ro-v3", Id::language(LanguageKey::ro), Provider::quorvex(3), 7160477},
      {"en-sv-v3", Id::language(LanguageKey::sv), Provider::quorvex(3), 7255308},
      {"en-da-v4", Id::language(LanguageKey::da), Provider::quorvex(4), 9161074},
      {"en-no-v4", Id::language(LanguageKey::no), Provider::quorvex(4), 9657751},
      {"en-th-v4", Id::language(LanguageKey::th), Provider::quorvex(4), 9131349},
      {"en-iw-v4", Id::language(LanguageKey::iw), Provider::quorvex(4), 9550729},
      {"en-ja-v4", Id::language(LanguageKey::ja), Provider::quorvex(4), 10783282},
      {"en-vi-v4", Id::language(LanguageKey::vi), Provider::quorvex(4), 9544950},
      {"en-fi-v4", Id::language(LanguageKey::fi), Provider::quorvex(4), 9284518},
      {"en-el-v4", Id::language(LanguageKey::el), Provider::quorvex(4), 9747048},
      {"en-fa-v4", Id::language(LanguageKey::fa), Provider::quorvex(4), 9268882},
      {"en-sq-v4", Id::language(LanguageKey::sq), Provider::quorvex(4), 9407416},
      {"en-zh-TW-v4", Id::language(LanguageKey::zh_tw), Provider::quorvex(4), 11709827},
      {"en-hu-v4", Id::language(LanguageKey::hu), Provider::quorvex(4), 9185105},
      {"en-ko-v4", Id::language(LanguageKey::ko), Provider::quorvex(4), 8599163},
      {"en-bg-v4", Id::language(LanguageKey::bg), Provider::quorvex(4), 9281323},
      {"en-hr-v4", Id::language(LanguageKey::hr), Provider::quorvex(4), 9053403},
      {"en-sr-v4", Id::language(LanguageKey::sr), Provider::quorvex(4), 9460065},
      {"en-bs-v4", Id::language(LanguageKey::bs), Provider::quorvex(4), 9132968},
      {"en-it-v4", Id::language(LanguageKey::it), Provider::quorvex(4), 14431971},
      {"en-cs-v4", Id::language(LanguageKey::cs), Provider::quorvex(4), 8830469},
      {"en-sk-v4", Id::language(LanguageKey::sk), Provider::quorvex(4), 8609986},
      {"en-lt-v4", Id::language(LanguageKey::lt), Provider::quorvex(4), 9362086},
      {"en-lv-v4", Id::language(LanguageKey::lv), Provider::quorvex(4), 9478682},
      {"en-mk-v4", Id::language(LanguageKey::mk), Provider::quorvex(4), 9009911},
      {"en-et-v4", Id::language(LanguageKey::et), Provider::quorvex(4), 8915190},
      {"en-is-v4", Id::language(LanguageKey::is_), Provider::quorvex(4), 9299607},
      {"en-sl-v4", Id::language(LanguageKey::sl), Provider::quorvex(4), 8758164},
      {"en-de-v5", Id::language(LanguageKey::de), Provider::transformer(5), 14351603},
      {"en-es-v5", Id::language(LanguageKey::es), Provider::transformer(5), 14351603},
      {"en-fr-v5", Id::language(LanguageKey::fr), Provider::transformer(5), 14351603},
  };
  return table;
}

// The mutex guards all the other fields.
struct State {
  std::mutex mutex;
  // The outer optional says whether the endpoint was asked for yet, the inner one whether it gave
  // a URL. A missing URL is therefore remembered too and not asked for again.
  std::optional<std::optional<platform::net::Url>> base;
  // Null until the first lookup and again after a reset.
  std::shared_ptr<const Catalogue> current;
  // Keeps replaced catalogues alive, because callers may still hold references into them.
  std::vector<std::shared_ptr<const Catalogue>> retired;
};

State& state() {
  static State instance;
  return instance;
}

// Taking the vector by value lets a caller pass a copy or move its own in. The stable sort leaves
// packs that packLess ranks equal in their incoming order.
std::vector<LanguagePack> sortedByPackOrder(std::vector<LanguagePack> packs) {
  std::stable_sort(packs.begin(), packs.end(), packLess);
  return packs;
}

// Must be called without the state's mutex, which is not recursive: packDownloadBase() locks it
// again while the packs are made.
std::shared_ptr<const Catalogue> makeCatalogue() {
  auto made = std::make_shared<Catalogue>();
  for (const Row& row : rows())
    made->packs.push_back(LanguagePack::make(Id::language(LanguageKey::en), row.second,
                                             row.packName, row.downloadSize, row.provider));
  // Sorts a copy, since `packs` has to stay in table order for the index accessors.
  made->all = sortedByPackOrder(made->packs);
  // The order of these indexes has no lasting effect, as the list is sorted afterwards. They are
  // not range-checked, so each must be below the table's 40 rows.
  for (std::size_t index : {5, 2, 7, 15, 37, 28, 38, 39, 1})  // ru zh-CN tr ja de it es fr pt-PT
    made->available.push_back(made->packs[index]);
  made->available = sortedByPackOrder(std::move(made->available));
  // A pack from English to English with an empty name and size 0, kept out of `packs` and `all`.
  made->placeholders.push_back(LanguagePack::make(Id::language(LanguageKey::en),
                                                  Id::language(LanguageKey::en), "", 0,
                                                  Provider::placeholder()));
  return made;
}

}  // namespace

// Asks for the endpoint once and returns a copy of the cached answer until a reset clears it.
std::optional<platform::net::Url> packDownloadBase() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.base) s.base = foundationkit::secureApiEndpoint("/v4/packs/translation").url();
  return *s.base;
}

// Checks, builds unlocked, then checks again before storing. The reference outlives the lock
// because the catalogue stays owned by `current` or, after a reset, by `retired`.
const Catalogue& catalogue() {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.current) return *s.current;
  }
  // Made outside the lock: making packs reads the download base under it.
  std::shared_ptr<const Catalogue> made = makeCatalogue();
  std::lock_guard lock(s.mutex);
  // Two threads may both have built one. The first to store wins and the other's copy is dropped,
  // so both return the same object.
  if (!s.current) s.current = std::move(made);
  return *s.current;
}

}  // namespace detail

// Each call goes through catalogue() again, so after a reset the accessor reads the new catalogue.
#define STILORA_CATALOGUE_PACK(name, index) \
  const LanguagePack& LanguagePack::name() { return detail::catalogue().packs[index]; }
// Each number is a position in rows(): en_jw with 14 returns the row "en-iw-v4", and en_zh with 21
// returns "en-zh-TW-v4".
STILORA_CATALOGUE_PACK(en_pr_br, 0)
STILORA_CATALOGUE_PACK(en_pt_pt, 1)
STILORA_CATALOGUE_PACK(en_zh_cn, 2)
STILORA_CATALOGUE_PACK(en_pl, 3)
STILORA_CATALOGUE_PACK(en_ar, 4)
STILORA_CATALOGUE_PACK(en_ru, 5)
STILORA_CATALOGUE_PACK(en_nl, 6)
STILORA_CATALOGUE_PACK(en_tr, 7)
STILORA_CATALOGUE_PACK(en_id, 8)
STILORA_CATALOGUE_PACK(en_ro, 9)
STILORA_CATALOGUE_PACK(en_sv, 10)
STILORA_CATALOGUE_PACK(en_da, 11)
STILORA_CATALOGUE_PACK(en_no, 12)
STILORA_CATALOGUE_PACK(en_th, 13)
STILORA_CATALOGUE_PACK(en_jw, 14)
STILORA_CATALOGUE_PACK(en_ja, 15)
STILORA_CATALOGUE_PACK(en_vi, 16)
STILORA_CATALOGUE_PACK(en_fi, 17)
STILORA_CATALOGUE_PACK(en_el, 18)
STILORA_CATALOGUE_PACK(en_fa, 19)
STILORA_CATALOGUE_PACK(en_sq, 20)
STILORA_CATALOGUE_PACK(en_zh, 21)
STILORA_CATALOGUE_PACK(en_hu, 22)
STILORA_CATALOGUE_PACK(en_ko, 23)
STILORA_CATALOGUE_PACK(en_bg, 24)
STILORA_CATALOGUE_PACK(en_hr, 25)
STILORA_CATALOGUE_PACK(en_sr, 26)
STILORA_CATALOGUE_PACK(en_bs, 27)
STILORA_CATALOGUE_PACK(en_it, 28)
STILORA_CATALOGUE_PACK(en_cs, 29)
STILORA_CATALOGUE_PACK(en_sk, 30)
STILORA_CATALOGUE_PACK(en_lt, 31)
STILORA_CATALOGUE_PACK(en_lv, 32)
STILORA_CATALOGUE_PACK(en_mk, 33)
STILORA_CATALOGUE_PACK(en_et, 34)
STILORA_CATALOGUE_PACK(en_is, 35)
STILORA_CATALOGUE_PACK(en_sl, 36)
STILORA_CATALOGUE_PACK(en_de, 37)
STILORA_CATALOGUE_PACK(en_es, 38)
STILORA_CATALOGUE_PACK(en_fr, 39)
#undef STILORA_CATALOGUE_PACK

const std::vector<LanguagePack>& LanguagePack::all() { return detail::catalogue().all; }

// The nine packs picked by index in makeCatalogue(), in pack order.
const std::vector<LanguagePack>& LanguagePack::availableLanguagePacks() {
  return detail::catalogue().available;
}

const std::vector<LanguagePack>& LanguagePack::placeholderLanguagePacks() {
  return detail::catalogue().placeholders;
}

namespace testing {
// References taken before the reset keep showing the old packs; the next lookup builds new ones
// with a newly read download base.
void resetLanguagePackCatalogue() {
  {
    detail::State& s = detail::state();
    std::lock_guard lock(s.mutex);
    s.base.reset();
    // Moving leaves `current` null, which is what makes catalogue() build again.
    if (s.current) s.retired.push_back(std::move(s.current));
  }
  // Not under the catalogue's lock: a lookup holds the cache's lock while it
  // reads the catalogue.
  LanguagePack::clearTranslatorConfigCache();
}
}  // namespace testing

}  // namespace translationkit
