#pragma once
// Interpolated Kneser-Ney trigram models with modified discounts, one per
// text source, and their mixture with weights fitted on held-out text.
//
// Words are indices: kSentenceStart, kUnknown and kSentenceEnd come first,
// the words of the language after them. Every sentence is read as two
// sentence starts, its words and the sentence end.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tools::models {

constexpr int32_t kSentenceStart = 0;
constexpr int32_t kUnknown = 1;
constexpr int32_t kSentenceEnd = 2;

using Sentence = std::vector<int32_t>;

class KneserNey {
 public:
  KneserNey(int32_t words, const std::vector<Sentence>& sentences);
  // A model of word frequencies alone (counts by word index): the same
  // probability after any context.
  KneserNey(int32_t words, const std::vector<int64_t>& counts);

  double unigram(int32_t w) const;
  double bigram(int32_t v, int32_t w) const;
  double trigram(int32_t u, int32_t v, int32_t w) const;

  // The words seen after v, and after the pair (u, v), with how often the
  // pair itself was seen (0 when never).
  const std::vector<int32_t>& followers(int32_t v) const;
  const std::vector<int32_t>& followers(int32_t u, int32_t v) const;
  double pairCount(int32_t u, int32_t v) const;
  // Every pair seen as a context, with its count.
  std::vector<std::pair<uint64_t, double>> pairs() const;
  static uint64_t pairKey(int32_t u, int32_t v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(u)) << 32 | static_cast<uint32_t>(v);
  }

 private:
  struct Context {
    double total = 0;
    double backoffMass = 0;  // discount times continuations, summed
    std::vector<int32_t> next;
  };
  struct Discounts {
    double d[4] = {0, 0, 0, 0};  // by count 0, 1, 2, 3+
    double of(int64_t count) const { return d[count >= 3 ? 3 : count]; }
  };
  template <typename Count>
  static Discounts discounts(const std::unordered_map<uint64_t, Count>& counts);
  void countUnigrams();
  static uint64_t tripleKey(int32_t u, int32_t v, int32_t w);

  int32_t words_;
  std::unordered_map<uint64_t, int32_t> trigrams_;  // counts
  std::unordered_map<uint64_t, int32_t> bigrams_;   // continuation counts
  std::vector<int64_t> unigrams_;                   // continuation counts
  double unigramTotal_ = 0, unigramBackoff_ = 0;
  std::unordered_map<uint64_t, Context> pairContexts_;
  std::vector<Context> wordContexts_;
  Discounts d1_, d2_, d3_;
};

// P(w | u v) = sum of weight_s * P_s(w | u v).
class Mixture {
 public:
  explicit Mixture(std::vector<const KneserNey*> models);
  // Weights that maximise the likelihood of `sentences` (EM); the models
  // must not have read them.
  void fit(const std::vector<Sentence>& sentences);
  const std::vector<double>& weights() const { return weights_; }
  const std::vector<const KneserNey*>& models() const { return models_; }

  double unigram(int32_t w) const;
  double bigram(int32_t v, int32_t w) const;
  double trigram(int32_t u, int32_t v, int32_t w) const;

 private:
  std::vector<const KneserNey*> models_;
  std::vector<double> weights_;
};

}  // namespace tools::models
