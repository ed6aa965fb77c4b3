#include "platform/spellcheck/GuessIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

namespace platform::spellcheck {
namespace {

// The file: a header, then the sections below in this order, then the
// strings. Numbers are this machine's 32-bit integers: the file is made in
// the same build as the program that reads it.
constexpr std::array<char, 8> kMagic{'S', 'T', 'G', 'U', 'E', 'S', 'S', '1'};

struct Header {
  std::array<char, 8> magic;
  std::uint32_t nodeCount;
  std::uint32_t wordCount;
  std::uint32_t neighbourCount;
  std::uint32_t optionCount;
  std::uint32_t replacementCount;
  std::uint32_t stringBytes;
};

// A trie node: its scalar, its children (contiguous, in scalar order) and the
// first of the words whose lower-case form ends here (index + 1; 0 for none).
// Node 0 is the root.
struct Node {
  std::uint32_t scalar;
  std::uint32_t firstChild;
  std::uint32_t childCount;
  std::uint32_t firstWord;
};

// A word's spelling in the strings, its corpus count, and the next word of
// the same lower-case form (index + 1; 0 for none).
struct WordEntry {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t count;
  std::uint32_t next;
};

struct ScalarPair {
  std::uint32_t a;
  std::uint32_t b;
};

struct Replacement {
  std::uint32_t fromOffset;
  std::uint32_t fromLength;
  std::uint32_t toOffset;
  std::uint32_t toLength;
};

// Costs of the slips, in tenths of an ordinary edit.
constexpr int kOther = 10;          // any other letter in place of the right one
constexpr int kNeighbour = 6;       // the key next to the right one
constexpr int kOption = 3;          // the letter without its accent, or the wrong accent
constexpr int kSwapped = 6;         // two letters swapped
constexpr int kDropped = 9;         // a letter left out
constexpr int kDoubledOnce = 4;     // a doubled letter typed once, or a letter typed twice
constexpr int kExtraNeighbour = 7;  // a neighbouring key hit as well
constexpr int kAdded = 9;           // any other letter added
constexpr int kMark = 2;            // an apostrophe or hyphen left out or added
constexpr int kReplacement = 4;     // one of the dictionary's replacement pairs
constexpr int kCase = 1;            // a capital the typed word has not
// How much a word's corpus frequency counts against its distance.
constexpr double kFrequencyWeight = 1.2;

// The largest distance still worth a guess, by the typed word's length.
int boundFor(std::size_t length) {
  if (length <= 2) return 6;
  if (length <= 4) return 14;
  if (length <= 7) return 20;
  if (length <= 10) return 24;
  return 28;
}

// Most slips are one letter: a first walk within this distance is cheap, and
// a walk to the full distance is needed only when it finds too little.
constexpr int kFirstBound = 12;
constexpr std::size_t kEnoughFromFirstWalk = 1;

bool isMark(char32_t c) { return c == U'\'' || c == U'-' || c == U'’'; }

std::u32string lowerScalars(std::string_view text) {
  return platform::text::scalars(platform::text::lowercased(text));
}

template <typename T>
void append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

}  // namespace

struct GuessIndex::Layout {
  const Header* header = nullptr;
  const Node* nodes = nullptr;
  const WordEntry* words = nullptr;
  const char* strings = nullptr;
  // Each letter's neighbouring keys and its accent relatives.
  std::unordered_map<char32_t, std::u32string> neighbours;
  std::unordered_map<char32_t, std::u32string> options;
  std::vector<std::pair<std::u32string, std::u32string>> replacements;

  // The links of the file are checked as look-ups follow them, not all of
  // them at opening: that would read the whole file in, where a look-up
  // reads a few pages. A link that does not point forward inside its
  // section leads nowhere, so every walk ends inside the file.

  // The first child and the child count of a node; none for bad links.
  std::pair<std::uint32_t, std::uint32_t> children(std::uint32_t index) const {
    const Node& node = nodes[index];
    if (node.childCount == 0 || node.firstChild <= index ||
        std::uint64_t{node.firstChild} + node.childCount > header->nodeCount)
      return {0, 0};
    return {node.firstChild, node.childCount};
  }
  // A node's first word, counted from 1; 0 for none or a bad link.
  std::uint32_t firstWord(std::uint32_t index) const {
    const std::uint32_t word = nodes[index].firstWord;
    return word > header->wordCount ? 0 : word;
  }
  // The word after `word` (both counted from 1) of the same node; 0 at the
  // end or for a bad link.
  std::uint32_t nextWord(std::uint32_t word) const {
    const std::uint32_t next = words[word - 1].next;
    return next <= word || next > header->wordCount ? 0 : next;
  }
  // Empty for a word outside the strings.
  std::string_view spelling(std::uint32_t word) const {
    if (std::uint64_t{words[word].offset} + words[word].length > header->stringBytes) return {};
    return {strings + words[word].offset, words[word].length};
  }
};

namespace {

// One walk of the trie for one typed word.
class Walk {
 public:
  struct Found {
    int cost;
    std::uint32_t node;
  };

  Walk(const GuessIndex::Layout& layout, std::u32string typed, int bound)
      : layout_(layout), typed_(std::move(typed)), n_(typed_.size()), bound_(bound) {
    maxDepth_ = n_ + static_cast<std::size_t>(bound_ / kMark) + 1;
    rows_.assign((maxDepth_ + 1) * (n_ + 1), 0);
    path_.assign(maxDepth_ + 1, 0);
    extra_.resize(n_);
    optionsOf_.resize(n_);
    neighboursOf_.resize(n_);
    for (std::size_t j = 0; j < n_; ++j) {
      if (auto it = layout_.options.find(typed_[j]); it != layout_.options.end())
        optionsOf_[j] = it->second;
      if (auto it = layout_.neighbours.find(typed_[j]); it != layout_.neighbours.end())
        neighboursOf_[j] = it->second;
    }
    for (std::size_t j = 0; j < n_; ++j) extra_[j] = extraCost(j);
    int* row0 = row(0);
    for (std::size_t j = 1; j <= n_; ++j) row0[j] = row0[j - 1] + extra_[j - 1];
  }

  std::vector<Found> run() {
    // People seldom miss the first letter: a word is looked for under the
    // typed first letter, its neighbours and accent relatives, and the
    // second typed letter (the first two swapped or the first one left out
    // or added).
    const auto [firstChild, childCount] = layout_.children(0);
    for (std::uint32_t c = 0; c < childCount; ++c) {
      const char32_t first = layout_.nodes[firstChild + c].scalar;
      if (substitutionCosts(first)[0] > kNeighbour && (n_ < 2 || first != typed_[1])) continue;
      visit(firstChild + c, 1);
    }
    return std::move(found_);
  }

 private:
  int* row(std::size_t depth) { return rows_.data() + depth * (n_ + 1); }

  // Whether typed letter j and `c` are neighbouring keys.
  bool neighbours(std::size_t j, char32_t c) const {
    return neighboursOf_[j].find(c) != std::u32string::npos;
  }

  int extraCost(std::size_t j) const {
    const char32_t t = typed_[j];
    if (j > 0 && typed_[j - 1] == t) return kDoubledOnce;
    if (isMark(t)) return kMark;
    if ((j > 0 && neighbours(j, typed_[j - 1])) || (j + 1 < n_ && neighbours(j, typed_[j + 1])))
      return kExtraNeighbour;
    return kAdded;
  }

  int droppedCost(char32_t c, char32_t previous) const {
    if (c == previous) return kDoubledOnce;
    if (isMark(c)) return kMark;
    return kDropped;
  }

  // The cost of typing letter j for `meant`.
  int substitutionCost(char32_t meant, std::size_t j) const {
    if (meant == typed_[j]) return 0;
    if (optionsOf_[j].find(meant) != std::u32string::npos) return kOption;
    if (neighbours(j, meant)) return kNeighbour;
    return kOther;
  }

  // The costs of typing each typed letter for `meant`, worked out once per
  // letter met in the walk: a row is then additions and minimums only.
  const std::int8_t* substitutionCosts(char32_t meant) {
    std::vector<std::int8_t>* costs;
    if (meant < kDirectScalars) {
      costs = &direct_[meant];
    } else {
      costs = &other_[meant];
    }
    if (costs->empty()) {
      costs->resize(n_);
      for (std::size_t j = 0; j < n_; ++j)
        (*costs)[j] = static_cast<std::int8_t>(substitutionCost(meant, j));
    }
    return costs->data();
  }

  void visit(std::uint32_t index, std::size_t depth) {
    const Node& node = layout_.nodes[index];
    const char32_t c = node.scalar;
    path_[depth] = c;
    const char32_t previous = depth >= 2 ? path_[depth - 1] : 0;
    const int* above = row(depth - 1);
    int* current = row(depth);
    const int dropped = droppedCost(c, previous);
    const std::int8_t* substitution = substitutionCosts(c);
    current[0] = above[0] + dropped;
    int best = current[0];
    for (std::size_t j = 1; j <= n_; ++j) {
      const char32_t t = typed_[j - 1];
      int v = above[j - 1] + substitution[j - 1];
      v = std::min(v, above[j] + dropped);
      v = std::min(v, current[j - 1] + extra_[j - 1]);
      if (depth >= 2 && j >= 2 && c != t && c == typed_[j - 2] && previous == t) {
        v = std::min(v, row(depth - 2)[j - 2] + kSwapped);
      }
      current[j] = v;
      best = std::min(best, v);
    }
    if (layout_.firstWord(index) != 0 && current[n_] <= bound_)
      found_.push_back({current[n_], index});
    if (best > bound_ || depth == maxDepth_) return;
    const auto [firstChild, childCount] = layout_.children(index);
    for (std::uint32_t k = 0; k < childCount; ++k) visit(firstChild + k, depth + 1);
  }

  const GuessIndex::Layout& layout_;
  const std::u32string typed_;
  const std::size_t n_;
  const int bound_;
  std::size_t maxDepth_ = 0;
  std::vector<int> rows_;
  std::vector<char32_t> path_;
  std::vector<int> extra_;
  std::vector<std::u32string> optionsOf_;
  std::vector<std::u32string> neighboursOf_;
  // Substitution costs by the meant letter: Latin letters by number, the
  // rest by look-up.
  static constexpr char32_t kDirectScalars = 0x250;
  std::vector<std::vector<std::int8_t>> direct_ =
      std::vector<std::vector<std::int8_t>>(kDirectScalars);
  std::unordered_map<char32_t, std::vector<std::int8_t>> other_;
  std::vector<Found> found_;
};

// The node reached by `key` from the root; absent when the trie has no such
// path.
std::optional<std::uint32_t> nodeOf(const GuessIndex::Layout& layout, std::u32string_view key) {
  std::uint32_t index = 0;
  for (char32_t c : key) {
    const auto [firstChild, childCount] = layout.children(index);
    const Node* first = layout.nodes + firstChild;
    const Node* last = first + childCount;
    const Node* it = std::lower_bound(
        first, last, c, [](const Node& n, char32_t value) { return n.scalar < value; });
    if (it == last || it->scalar != c) return std::nullopt;
    index = static_cast<std::uint32_t>(it - layout.nodes);
  }
  return index;
}

enum class Shape { lower, capitalised, capitals };

Shape shapeOf(std::string_view typed) {
  const std::u32string scalars = platform::text::scalars(typed);
  std::size_t letters = 0;
  std::size_t capitals = 0;
  for (char32_t c : scalars) {
    if (!platform::text::isLetter(c)) continue;
    ++letters;
    capitals += platform::text::isUppercase(c);
  }
  if (letters >= 2 && capitals == letters) return Shape::capitals;
  if (!scalars.empty() && platform::text::isUppercase(scalars.front())) return Shape::capitalised;
  return Shape::lower;
}

bool startsLower(std::string_view word) {
  if (word.empty()) return false;
  const auto first = static_cast<unsigned char>(word[0]);
  if (first < 0x80) return !(first >= 'A' && first <= 'Z');
  // The first scalar's bytes, by its lead byte.
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  const std::u32string scalars = platform::text::scalars(word.substr(0, length));
  return !scalars.empty() && !platform::text::isUppercase(scalars.front());
}

// The listed spelling in the typed word's shape.
std::string inShape(std::string_view spelling, Shape shape) {
  switch (shape) {
    case Shape::capitals:
      return platform::text::uppercased(spelling);
    case Shape::capitalised: {
      if (!startsLower(spelling)) return std::string(spelling);
      std::u32string scalars = platform::text::scalars(spelling);
      const std::string first = platform::text::uppercased(
          platform::text::fromScalars(std::u32string_view(scalars.data(), 1)));
      return first + platform::text::fromScalars(std::u32string_view(scalars).substr(1));
    }
    case Shape::lower:
      return std::string(spelling);
  }
  return std::string(spelling);
}

}  // namespace

std::string GuessIndex::build(const Sources& sources) {
  struct Keyed {
    std::u32string key;
    const Word* word;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(sources.words.size());
  for (const Word& word : sources.words) {
    if (word.spelling.empty()) continue;
    keyed.push_back({lowerScalars(word.spelling), &word});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.word->spelling < b.word->spelling;
  });
  keyed.erase(std::unique(keyed.begin(), keyed.end(),
                          [](const Keyed& a, const Keyed& b) {
                            return a.word->spelling == b.word->spelling;
                          }),
              keyed.end());

  // The trie as it is built: children in scalar order, as the keys are
  // sorted. Then laid out breadth first, so that each node's children are
  // contiguous and come after it.
  struct Building {
    char32_t scalar;
    std::vector<std::uint32_t> children;
    std::vector<std::uint32_t> words;
  };
  std::vector<Building> building(1, Building{0, {}, {}});
  for (std::uint32_t w = 0; w < keyed.size(); ++w) {
    std::uint32_t at = 0;
    for (char32_t c : keyed[w].key) {
      const auto& children = building[at].children;
      if (!children.empty() && building[children.back()].scalar == c) {
        at = children.back();
        continue;
      }
      building.push_back(Building{c, {}, {}});
      const auto added = static_cast<std::uint32_t>(building.size() - 1);
      building[at].children.push_back(added);
      at = added;
    }
    building[at].words.push_back(w);
  }

  std::vector<std::uint32_t> order{0};
  std::vector<Node> nodes;
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::uint32_t child : building[order[i]].children) order.push_back(child);
  }
  std::vector<std::uint32_t> position(building.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) position[order[i]] = i;

  std::string strings;
  std::vector<WordEntry> words(keyed.size());
  for (std::uint32_t w = 0; w < keyed.size(); ++w) {
    words[w] = {static_cast<std::uint32_t>(strings.size()),
                static_cast<std::uint32_t>(keyed[w].word->spelling.size()), keyed[w].word->count,
                0};
    strings += keyed[w].word->spelling;
  }
  for (std::uint32_t old : order) {
    const Building& b = building[old];
    Node node{static_cast<std::uint32_t>(b.scalar), 0,
              static_cast<std::uint32_t>(b.children.size()), 0};
    if (!b.children.empty()) node.firstChild = position[b.children.front()];
    if (!b.words.empty()) {
      node.firstWord = b.words.front() + 1;
      for (std::size_t k = 0; k + 1 < b.words.size(); ++k)
        words[b.words[k]].next = b.words[k + 1] + 1;
    }
    nodes.push_back(node);
  }

  auto pairs = [](const std::vector<std::pair<char32_t, char32_t>>& from) {
    std::vector<ScalarPair> out;
    for (const auto& [a, b] : from) out.push_back({a, b});
    return out;
  };
  const std::vector<ScalarPair> neighbours = pairs(sources.neighbours);
  const std::vector<ScalarPair> options = pairs(sources.options);
  std::vector<Replacement> replacements;
  for (const auto& [from, to] : sources.replacements) {
    if (from.empty()) continue;
    Replacement r{static_cast<std::uint32_t>(strings.size()),
                  static_cast<std::uint32_t>(from.size()), 0, 0};
    strings += from;
    r.toOffset = static_cast<std::uint32_t>(strings.size());
    r.toLength = static_cast<std::uint32_t>(to.size());
    strings += to;
    replacements.push_back(r);
  }

  Header header{kMagic,
                static_cast<std::uint32_t>(nodes.size()),
                static_cast<std::uint32_t>(words.size()),
                static_cast<std::uint32_t>(neighbours.size()),
                static_cast<std::uint32_t>(options.size()),
                static_cast<std::uint32_t>(replacements.size()),
                static_cast<std::uint32_t>(strings.size())};
  std::string out;
  append(out, header);
  for (const auto& node : nodes) append(out, node);
  for (const auto& word : words) append(out, word);
  for (const auto& pair : neighbours) append(out, pair);
  for (const auto& pair : options) append(out, pair);
  for (const auto& r : replacements) append(out, r);
  out += strings;
  return out;
}

std::shared_ptr<const GuessIndex> GuessIndex::fromBytes(std::string bytes) {
  std::shared_ptr<GuessIndex> index(new GuessIndex());
  index->file_.hold(std::move(bytes));
  return checked(std::move(index));
}

std::shared_ptr<const GuessIndex> GuessIndex::open(const std::filesystem::path& path) {
  std::shared_ptr<GuessIndex> index(new GuessIndex());
  if (!index->file_.map(path)) return nullptr;
  return checked(std::move(index));
}

std::shared_ptr<const GuessIndex> GuessIndex::checked(std::shared_ptr<GuessIndex> index) {
  const std::string_view bytes = index->bytes_ = index->file_.bytes();
  if (bytes.size() < sizeof(Header)) return nullptr;
  // Mapped memory is page-aligned and a string's buffer is aligned for any
  // scalar type, so every section is aligned for its 32-bit fields.
  const auto* header = reinterpret_cast<const Header*>(bytes.data());
  if (header->magic != kMagic || header->nodeCount == 0) return nullptr;
  const std::uint64_t need = sizeof(Header) + std::uint64_t{header->nodeCount} * sizeof(Node) +
                             std::uint64_t{header->wordCount} * sizeof(WordEntry) +
                             std::uint64_t{header->neighbourCount} * sizeof(ScalarPair) +
                             std::uint64_t{header->optionCount} * sizeof(ScalarPair) +
                             std::uint64_t{header->replacementCount} * sizeof(Replacement) +
                             header->stringBytes;
  if (need != bytes.size()) return nullptr;
  auto layout = std::make_unique<Layout>();
  const char* at = bytes.data() + sizeof(Header);
  layout->header = header;
  layout->nodes = reinterpret_cast<const Node*>(at);
  at += std::size_t{header->nodeCount} * sizeof(Node);
  layout->words = reinterpret_cast<const WordEntry*>(at);
  at += std::size_t{header->wordCount} * sizeof(WordEntry);
  const auto* neighbours = reinterpret_cast<const ScalarPair*>(at);
  at += std::size_t{header->neighbourCount} * sizeof(ScalarPair);
  const auto* options = reinterpret_cast<const ScalarPair*>(at);
  at += std::size_t{header->optionCount} * sizeof(ScalarPair);
  const auto* replacements = reinterpret_cast<const Replacement*>(at);
  at += std::size_t{header->replacementCount} * sizeof(Replacement);
  layout->strings = at;

  const std::uint64_t strings = header->stringBytes;
  auto relate = [](std::unordered_map<char32_t, std::u32string>& map, const ScalarPair& pair) {
    const auto a = static_cast<char32_t>(pair.a);
    const auto b = static_cast<char32_t>(pair.b);
    if (map[a].find(b) == std::u32string::npos) map[a] += b;
    if (map[b].find(a) == std::u32string::npos) map[b] += a;
  };
  for (std::uint32_t i = 0; i < header->neighbourCount; ++i) {
    relate(layout->neighbours, neighbours[i]);
  }
  for (std::uint32_t i = 0; i < header->optionCount; ++i) relate(layout->options, options[i]);
  for (std::uint32_t i = 0; i < header->replacementCount; ++i) {
    const Replacement& r = replacements[i];
    if (std::uint64_t{r.fromOffset} + r.fromLength > strings ||
        std::uint64_t{r.toOffset} + r.toLength > strings)
      return nullptr;
    layout->replacements.emplace_back(
        lowerScalars(std::string_view(layout->strings + r.fromOffset, r.fromLength)),
        lowerScalars(std::string_view(layout->strings + r.toOffset, r.toLength)));
  }
  index->layout_ = std::move(layout);
  return index;
}

std::size_t GuessIndex::wordCount() const { return layout_->header->wordCount; }

bool GuessIndex::contains(std::string_view word) const {
  auto node = nodeOf(*layout_, lowerScalars(word));
  return node && layout_->firstWord(*node) != 0;
}

std::vector<std::string> GuessIndex::guesses(std::string_view typed, std::size_t limit) const {
  std::u32string key = lowerScalars(typed);
  // Longer than any word worth guessing: the walk's rows grow with it.
  if (key.empty() || key.size() > 40 || limit == 0) return {};
  // A walk touches pages all over the file, and the keyboard guesses at
  // every keystroke: keeping them would soon make most of the file resident.
  struct ReleasePages {
    const platform::files::MappedBytes& file;
    ~ReleasePages() { file.releaseResidentPages(); }
  } releasePages{file_};
  const Layout& layout = *layout_;
  const int bound = boundFor(key.size());
  std::vector<Walk::Found> found = Walk(layout, key, std::min(bound, kFirstBound)).run();
  if (bound > kFirstBound) {
    std::size_t words = 0;
    for (const auto& f : found) {
      for (std::uint32_t w = layout.firstWord(f.node); w != 0; w = layout.nextWord(w)) ++words;
    }
    if (words < kEnoughFromFirstWalk) found = Walk(layout, key, bound).run();
  }
  for (const auto& [from, to] : layout.replacements) {
    for (std::size_t at = key.find(from); at != std::u32string::npos; at = key.find(from, at + 1)) {
      std::u32string replaced = key;
      replaced.replace(at, from.size(), to);
      if (auto node = nodeOf(layout, replaced); node && layout.firstWord(*node) != 0)
        found.push_back({kReplacement, *node});
    }
  }

  // Ranked by index first; only the best few become strings.
  const bool typedLower = startsLower(typed);
  struct Candidate {
    double score;
    std::uint32_t word;
  };
  std::vector<Candidate> candidates;
  for (const auto& [cost, node] : found) {
    for (std::uint32_t w = layout.firstWord(node); w != 0; w = layout.nextWord(w)) {
      int total = cost;
      if (typedLower && !startsLower(layout.spelling(w - 1))) total += kCase;
      const double frequency = std::log1p(static_cast<double>(layout.words[w - 1].count));
      candidates.push_back({total - kFrequencyWeight * frequency, w - 1});
    }
  }
  auto better = [](const Candidate& a, const Candidate& b) {
    return a.score != b.score ? a.score < b.score : a.word < b.word;
  };
  // Room for the typed word itself and for one word found twice.
  const std::size_t kept = std::min(candidates.size(), limit + 2);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                    candidates.end(), better);
  const Shape shape = shapeOf(typed);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kept && out.size() < limit; ++i) {
    std::string word = inShape(layout.spelling(candidates[i].word), shape);
    if (word == typed || std::find(out.begin(), out.end(), word) != out.end()) continue;
    out.push_back(std::move(word));
  }
  return out;
}

}  // namespace platform::spellcheck
