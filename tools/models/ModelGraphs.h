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

// Prediction: after white space (`spaceEnd` of the id before the end token)
// the row `rowsPerHalf` + id of the word before it (the unigram row when that
// word is not one id); inside a word the row of the word's id when the word
// is one id, else row 0 (empty). `isRow` marks ids below `rowsPerHalf`.
std::vector<uint8_t> predictionModel(int32_t inputLength, const IdFeatures& features,
                                     const std::vector<int32_t>& spaceEnd,
                                     const std::vector<int32_t>& isRow, int32_t rowsPerHalf,
                                     const CandidateTable& table, const std::string& description);

}  // namespace tools::models
