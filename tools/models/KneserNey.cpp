/*
 * Turns sentences of word indices into triple counts, derives pair and single-word counts from
 * these, and answers probability queries by discounting the counts and handing the freed mass to
 * the next shorter context. The first constructor works in a fixed order, triples, pairs, words,
 * discounts, then totals per context, because each stage reads an earlier one. Afterwards trigram
 * falls back on bigram and bigram on unigram, all without changing the model. A mixture holds
 * pointers to finished models and adds up their answers by weights that fit adjusts.
 */
#include "tools/models/KneserNey.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tools::models {
namespace {

// The followers lookup returns a reference, so an unseen pair needs an empty list that outlives
// the call.
const std::vector<int32_t> kNone;

// Three sentence positions at a time: (u, v, w) for every word and the end.
template <typename F>
void forEachTriple(const Sentence& sentence, F&& f) {
  // Both context places begin at the sentence start, so {5, 6} yields (0, 0, 5), (0, 5, 6) and (5,
  // 6, 2). An empty sentence still yields (0, 0, 2).
  int32_t u = kSentenceStart, v = kSentenceStart;
  for (size_t i = 0; i <= sentence.size(); ++i) {
    const int32_t w = i < sentence.size() ? sentence[i] : kSentenceEnd;
    f(u, v, w);
    u = v;
    v = w;
  }
}

}  // namespace

// Packs three indices as base 2^20 digits of one 64-bit key, so (1, 2, 3) becomes 2^40 + 2 * 2^20
// + 3. Distinct triples get distinct keys as long as each index is below 2^20; the constructor
// divides the key back into its parts.
uint64_t KneserNey::tripleKey(int32_t u, int32_t v, int32_t w) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(u)) * 0x100000ull +
          static_cast<uint32_t>(v)) *
             0x100000ull +
         static_cast<uint32_t>(w);
}

// Modified Kneser-Ney discounts from the counts of counts.
template <typename Count>
KneserNey::Discounts KneserNey::discounts(const std::unordered_map<uint64_t, Count>& counts) {
  // n[c] is the number of keys whose count is c. Counts above 4 play no part in the formulas
  // below.
  double n[5] = {0, 0, 0, 0, 0};
  for (const auto& [key, count] : counts)
    if (count <= 4) n[count] += 1;
  Discounts out;
  // The formulas divide by n[1], n[2] and n[3], so a table that lacks one of them takes a flat
  // discount instead.
  if (n[1] == 0 || n[2] == 0 || n[3] == 0) {
    out.d[1] = out.d[2] = out.d[3] = 0.7;
    return out;
  }
  // With n = 100, 40, 20, 10 for the counts 1 to 4, y is 0.556 and the discounts are 0.556, 1.167
  // and 1.889. The clamps keep each discount above zero and below its own count, so a seen word
  // keeps some mass and the back-off gets some.
  const double y = n[1] / (n[1] + 2 * n[2]);
  out.d[1] = std::clamp(1 - 2 * y * n[2] / n[1], 0.05, 0.95);
  out.d[2] = std::clamp(2 - 3 * y * n[3] / n[2], 0.05, 1.95);
  out.d[3] = std::clamp(3 - 4 * y * (n[4] > 0 ? n[4] : n[3]) / n[3], 0.05, 2.95);
  return out;
}

KneserNey::KneserNey(int32_t words, const std::vector<Sentence>& sentences)
    : words_(words),
      unigrams_(static_cast<size_t>(words), 0),
      wordContexts_(static_cast<size_t>(words)) {
  // The limit keeps each index within the 20 bits it has in a triple key.
  if (words >= 0x100000) throw std::invalid_argument("too many words for the trigram keys");
  for (const auto& sentence : sentences)
    forEachTriple(sentence,
                  [&](int32_t u, int32_t v, int32_t w) { ++trigrams_[tripleKey(u, v, w)]; });
  // The middle order counts the different words before a pair, except after
  // the sentence start, which nothing precedes: there the plain count.
  for (const auto& [key, count] : trigrams_) {
    const auto u = static_cast<int32_t>(key / 0x100000ull / 0x100000ull);
    const auto v = static_cast<int32_t>(key / 0x100000ull % 0x100000ull);
    const auto w = static_cast<int32_t>(key % 0x100000ull);
    if (u == kSentenceStart && v == kSentenceStart) continue;
    // Each triple is one entry of the map, so adding 1 per entry counts the different u before (v,
    // w). If (5, 6, 2) occurs twice and no other triple ends in (6, 2), the pair (6, 2) still
    // counts 1.
    bigrams_[pairKey(v, w)] += v == kSentenceStart ? count : 1;
  }
  for (const auto& [key, count] : trigrams_) {
    const auto u = static_cast<int32_t>(key / 0x100000ull / 0x100000ull);
    const auto v = static_cast<int32_t>(key / 0x100000ull % 0x100000ull);
    if (u == kSentenceStart && v == kSentenceStart) {
      const auto w = static_cast<int32_t>(key % 0x100000ull);
      bigrams_[pairKey(kSentenceStart, w)] += count;
    }
  }
  // The low half of a pair key is w, so each word ends up with the number of different words seen
  // before it, not its frequency.
  for (const auto& [key, count] : bigrams_) ++unigrams_[static_cast<size_t>(key & 0xffffffffu)];
  d3_ = discounts(trigrams_);
  d2_ = discounts(bigrams_);
  countUnigrams();

  // Each triple adds its discount to the mass of its context (u, v). That sum over the total is
  // the share trigram gives to the shorter context, which makes the probabilities after (u, v) add
  // up to one.
  for (const auto& [key, count] : trigrams_) {
    const auto u = static_cast<int32_t>(key / 0x100000ull / 0x100000ull);
    const auto v = static_cast<int32_t>(key / 0x100000ull % 0x100000ull);
    const auto w = static_cast<int32_t>(key % 0x100000ull);
    auto& context = pairContexts_[pairKey(u, v)];
    context.total += count;
    context.backoffMass += d3_.of(count);
    context.next.push_back(w);
  }
  for (const auto& [key, count] : bigrams_) {
    auto& context = wordContexts_[static_cast<size_t>(key >> 32)];
    context.total += count;
    context.backoffMass += d2_.of(count);
    context.next.push_back(static_cast<int32_t>(key & 0xffffffffu));
  }
  // The hash maps yield their entries in no useful order; sorting gives the follower lists a
  // defined one.
  for (auto& [key, context] : pairContexts_) std::sort(context.next.begin(), context.next.end());
  for (auto& context : wordContexts_) std::sort(context.next.begin(), context.next.end());
}

// The contexts stay empty here, so trigram passes each query to bigram and bigram passes it to
// unigram, whatever the context.
KneserNey::KneserNey(int32_t words, const std::vector<int64_t>& counts)
    : words_(words), unigrams_(counts), wordContexts_(static_cast<size_t>(words)) {
  if (counts.size() != static_cast<size_t>(words))
    throw std::invalid_argument("one count per word is needed");
  countUnigrams();
}

// Both constructors call this once, after unigrams_ is filled. It adds to the totals without
// resetting them, so a second call would count the words twice.
void KneserNey::countUnigrams() {
  std::unordered_map<uint64_t, int64_t> unigramCounts;
  for (int32_t w = 0; w < words_; ++w)
    if (unigrams_[static_cast<size_t>(w)] > 0)
      unigramCounts[static_cast<uint64_t>(w)] = unigrams_[static_cast<size_t>(w)];
  d1_ = discounts(unigramCounts);
  for (int32_t w = 0; w < words_; ++w) {
    const int64_t count = unigrams_[static_cast<size_t>(w)];
    unigramTotal_ += static_cast<double>(count);
    unigramBackoff_ += d1_.of(count);
  }
}

// Every word in range gets an equal part of the discounted mass on top of its own count. For two
// words with counts 3 and 0 the discount is 0.7, giving (2.3 + 0.35) / 3 = 0.883 and 0.35 / 3 =
// 0.117.
double KneserNey::unigram(int32_t w) const {
  if (w < 0 || w >= words_ || unigramTotal_ == 0) return 0;
  const int64_t count = unigrams_[static_cast<size_t>(w)];
  // Words never seen share the discounted mass evenly.
  return (std::max(0.0, static_cast<double>(count) - d1_.of(count)) + unigramBackoff_ / words_) /
         unigramTotal_;
}

// Throws when v is outside the vocabulary. A word without followers has a total of zero, so it has
// to take the unigram answer before the division.
double KneserNey::bigram(int32_t v, int32_t w) const {
  const Context& context = wordContexts_.at(static_cast<size_t>(v));
  if (context.total == 0) return unigram(w);
  auto it = bigrams_.find(pairKey(v, w));
  const int32_t count = it == bigrams_.end() ? 0 : it->second;
  return (std::max(0.0, count - d2_.of(count)) + context.backoffMass * unigram(w)) / context.total;
}

// A pair that was not seen as a context goes to bigram undiscounted; a seen pair with an unseen w
// gets the context's back-off share of the bigram probability.
double KneserNey::trigram(int32_t u, int32_t v, int32_t w) const {
  auto c = pairContexts_.find(pairKey(u, v));
  if (c == pairContexts_.end()) return bigram(v, w);
  auto it = trigrams_.find(tripleKey(u, v, w));
  const int32_t count = it == trigrams_.end() ? 0 : it->second;
  return (std::max(0.0, count - d3_.of(count)) + c->second.backoffMass * bigram(v, w)) /
         c->second.total;
}

const std::vector<int32_t>& KneserNey::followers(int32_t v) const {
  return wordContexts_.at(static_cast<size_t>(v)).next;
}

const std::vector<int32_t>& KneserNey::followers(int32_t u, int32_t v) const {
  auto c = pairContexts_.find(pairKey(u, v));
  return c == pairContexts_.end() ? kNone : c->second.next;
}

double KneserNey::pairCount(int32_t u, int32_t v) const {
  auto c = pairContexts_.find(pairKey(u, v));
  return c == pairContexts_.end() ? 0 : c->second.total;
}

// The pairs come in the hash map's order, not sorted.
std::vector<std::pair<uint64_t, double>> KneserNey::pairs() const {
  std::vector<std::pair<uint64_t, double>> out;
  out.reserve(pairContexts_.size());
  for (const auto& [key, context] : pairContexts_) out.emplace_back(key, context.total);
  return out;
}

// The models are not owned and must outlive the mixture. The weights start equal, and models_ is
// declared before weights_, so its size is ready when they are set.
Mixture::Mixture(std::vector<const KneserNey*> models)
    : models_(std::move(models)),
      weights_(models_.size(), 1.0 / static_cast<double>(models_.size())) {}

// The models do not change during fitting, so their probabilities are computed once per event and
// each iteration works on that table.
void Mixture::fit(const std::vector<Sentence>& sentences) {
  std::vector<std::vector<double>> p;  // per event, per model
  for (const auto& sentence : sentences)
    forEachTriple(sentence, [&](int32_t u, int32_t v, int32_t w) {
      // Unknown words do not vote as the predicted word, though they may still stand in the
      // context.
      if (w == kUnknown) return;
      std::vector<double> row;
      for (const auto* model : models_) row.push_back(model->trigram(u, v, w));
      p.push_back(std::move(row));
    });
  // With a single model its weight is already 1.
  if (p.empty() || models_.size() < 2) return;
  for (int iteration = 0; iteration < 30; ++iteration) {
    std::vector<double> next(models_.size(), 0.0);
    for (const auto& row : p) {
      double total = 0;
      for (size_t s = 0; s < row.size(); ++s) total += weights_[s] * row[s];
      if (total <= 0) continue;
      // Each event splits one vote among the models by their part in its probability. With weights
      // 0.5 and 0.5 and probabilities 0.2 and 0.6 the shares are 0.25 and 0.75; dividing by the
      // sum then makes the votes weights again.
      for (size_t s = 0; s < row.size(); ++s) next[s] += weights_[s] * row[s] / total;
    }
    double sum = 0;
    for (double x : next) sum += x;
    for (size_t s = 0; s < next.size(); ++s) weights_[s] = next[s] / sum;
  }
}

double Mixture::unigram(int32_t w) const {
  double p = 0;
  for (size_t s = 0; s < models_.size(); ++s) p += weights_[s] * models_[s]->unigram(w);
  return p;
}
double Mixture::bigram(int32_t v, int32_t w) const {
  double p = 0;
  for (size_t s = 0; s < models_.size(); ++s) p += weights_[s] * models_[s]->bigram(v, w);
  return p;
}
double Mixture::trigram(int32_t u, int32_t v, int32_t w) const {
  double p = 0;
  for (size_t s = 0; s < models_.size(); ++s) p += weights_[s] * models_[s]->trigram(u, v, w);
  return p;
}

}  // namespace tools::models
