#pragma once
// The two graphs of the on-device models. Both read the input ids padded in
// front, so that the last id (the end token) and the ones before it sit at
// fixed places, and both answer by looking rows of candidate ids up in
// constant tables.
//
// Per-id tables (one entry per vocabulary id, 0 or 1):
//   wsEnd:   the entry ends a piece whose last character is white space
//            (and the padding id, so that the text's start is a boundary);
//   alnumEnd:   the entry ends a piece whose last character is alphanumeric;
//   alnumStart: the entry's first character is alphanumeric.
// A word starts at position i when the id before it ends a white-space
// piece, or ends an alphanumeric piece while id i starts one (the single
// space between two words is never encoded).

#include <cstdint>
#include <string>
#include <vector>

namespace tools::models {

struct IdFeatures {
  std::vector<int32_t> wsEnd;
  std::vector<int32_t> alnumEnd;
  std::vector<int32_t> alnumStart;
  std::vector<int32_t> notPadding;
};

// Candidate rows: `rows` ids per row (padded with -1, which the decoder
// skips) and `scores` log-probabilities per row.
struct CandidateTable {
  int32_t rowLength = 0;
  int32_t scoreCount = 0;
  std::vector<int32_t> rows;
  std::vector<float> scores;
  int32_t rowCount() const {
    return rowLength == 0 ? 0 : static_cast<int32_t>(rows.size()) / rowLength;
  }
};

// Correction: when the last word is one id with a known correction
// (`known`), the row of that id; otherwise the last word's own ids, echoed,
// with row 0's score. Output 0 is the echo (inputLength ids) followed by the
// row; output 1 the row's scores. A last word that fills the whole input may
// have been cut, so it gives nothing.
std::vector<uint8_t> correctionModel(int32_t inputLength, const IdFeatures& features,
                                     const std::vector<int32_t>& known, const CandidateTable& table,
                                     const std::string& description);

// splitmix64: the hash tables' random numbers, the same in every build.
uint64_t nextRandom(uint64_t& state);

// A hash table of pairs with two probes: slot = (a[u] + b[v]) mod slots,
// plus one; row 0 is empty. A pair that finds both its slots taken is left
// out.
struct PairHash {
  int32_t slots = 0;
  std::vector<int32_t> a1, b1, a2, b2;
  std::vector<int32_t> keyU, keyV;  // per row

  // Sets up `slots` slots for `us` first and `vs` second keys.
  void reset(int32_t slotCount, int32_t us, int32_t vs, uint64_t seed);
  // The row the pair goes to, or 0 when both of its slots are taken.
  int32_t place(int32_t u, int32_t v);
};

// Corrections of the last word in the light of the word before it. The
// last word's ids (the end token included) are hashed twice: hash =
// sum over its positions of mix[id] * place[position], each below 2^24 so
// that the sum is exact in floats; each hash modulo `slots` (a power of two)
// probes a slot whose row is the misspelling's when both hashes equal the
// row's keys. The row lists up to `meantLength` candidates with
// log P(misspelling | candidate); each is scored with
// log P(candidate | previous word) from a hash table of pairs (a pair not
// in it backs off to the previous word's weight and the candidate's
// unigram), and the scores, with `keep` for "meant as typed", are made a
// distribution with a log-softmax: the best three candidates come out with
// the log-probability that they were meant. Any other last word is echoed
// with score 0, as the plain correction graph does.
struct CorrectionTables {
  int32_t candidates = 0;  // numbered 0 .. candidates - 1; `candidates` means "none"
  int32_t unknown = 0;
  int32_t sentenceStart = 0;
  float keep = 0;
  // Per vocabulary id.
  std::vector<int32_t> hash1, hash2;
  std::vector<int32_t> wordOf;
  // Per input position.
  std::vector<float> place1, place2;
  // Per slot: the row of the misspelling there, 0 for none.
  int32_t slots = 0;
  std::vector<int32_t> slotRow;
  // Per row (row 0 is empty): the misspelling's two hashes and the words
  // it may stand for.
  std::vector<int32_t> key1, key2;
  int32_t meantLength = 0;
  std::vector<int32_t> meantRows;
  std::vector<float> meantScores;
  // Per candidate and one more for "none": the language-model word that
  // stands for it in the middle of a sentence and at its start (where the
  // keyboard lower-cases the first letter), and its log unigram.
  std::vector<int32_t> candidateWord, candidateWordAtStart;
  std::vector<float> candidateUnigram, candidateUnigramAtStart;
  int32_t tokenLength = 0;
  std::vector<int32_t> wordTokens;
  // Per language-model word.
  std::vector<float> backoff;
  PairHash pairs;
  std::vector<float> pairScores;  // per slot, slot 0 unused
};

std::vector<uint8_t> contextCorrectionModel(int32_t inputLength, const IdFeatures& features,
                                            const CorrectionTables& tables,
                                            const std::string& description);

// Prediction: after white space (`spaceEnd` of the id before the end token)
// the row `rowsPerHalf` + id of the word before it (the unigram row when that
// word is not one id); inside a word the row of the word's id when the word
// is one id, else row 0 (empty). `isRow` marks ids below `rowsPerHalf`.
std::vector<uint8_t> predictionModel(int32_t inputLength, const IdFeatures& features,
                                     const std::vector<int32_t>& spaceEnd,
                                     const std::vector<int32_t>& isRow, int32_t rowsPerHalf,
                                     const CandidateTable& table, const std::string& description);

// Next words and completions from a pruned, interpolated Kneser-Ney trigram
// model. Every candidate's score is log P(word | two words before), so the
// keyboard's thresholds read it as the probability it is.
//
// Words of the language model have indices (`wordOf` maps a vocabulary id to
// one: the sentence start for the padding, `unknown` for pieces that are no
// whole word); candidates, the words it may offer, are numbered 0 ..
// candidates - 1 and `candidates` itself means "none". Three lists of
// candidates are gathered and merged:
//   - the row of the two context words, found in a hash table of two probes
//     (slot 0 is the empty row): the full probability of each word;
//   - the row of the last context word: its probability given that word,
//     plus the backoff weight of the pair;
//   - the most likely words with the typed prefix (or any word after white
//     space): their unigram probability plus both backoff weights.
// A word that an earlier list holds is dropped from a later one, words not
// matching the typed prefix are dropped (candidates are ranked in string
// order so that a prefix is a range of ranks), and the best three are
// written out as the candidates' ids, each followed by the end token.
struct TrigramTables {
  int32_t candidates = 0;
  int32_t unknown = 0;
  // Per vocabulary id.
  std::vector<int32_t> wordOf;
  std::vector<int32_t> spaceEnd;
  std::vector<int32_t> prefixLow, prefixHigh;
  int32_t prefixLength = 0;
  std::vector<int32_t> prefixRows;  // candidate per id and place
  std::vector<float> prefixScores;
  // Per language-model word.
  int32_t bigramLength = 0;
  std::vector<int32_t> bigramRows;
  std::vector<float> bigramScores;
  std::vector<float> bigramBackoff;
  PairHash pairs;  // rows of the pairs of context words
  int32_t trigramLength = 0;
  std::vector<int32_t> trigramRows;
  std::vector<float> trigramScores;
  std::vector<float> trigramBackoff;
  // Per candidate and one more for "none".
  std::vector<int32_t> rank;
  int32_t tokenLength = 0;
  std::vector<int32_t> wordTokens;  // the word's ids, -1 padded, then the end token
};

std::vector<uint8_t> trigramPredictionModel(int32_t inputLength, const IdFeatures& features,
                                            const TrigramTables& tables,
                                            const std::string& description);

}  // namespace tools::models
