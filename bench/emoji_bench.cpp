// The emoji data and the grid layout. Targets: loading a generated list at
// most 30 ms; the search filter for a 3-letter text at most 1 ms; the
// predictions for one word at most 100 µs; the recents with 200 used emoji
// at most 1 ms; the first full preparation of the grid at most 2 ms; a
// re-preparation on scroll at most 50 µs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "KeyboardKit/Emoji/EmojiSource.h"
#include "KeyboardKit/Emoji/HorizontalFlowLayout.h"
#include "platform/defaults/Suite.h"
#include "platform/ui/Context.h"

namespace {

using namespace keyboardkit;
using namespace platform::ui;

// The counts go to a private home, never the user's.
void privateHome() {
  static const bool made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "emoji-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("STILORA_HOME", pattern.c_str(), 1);
    return true;
  }();
  (void)made;
}

// The generated en list.
struct Loaded {
  Loaded() {
    privateHome();
    EmojiModel::resetForTesting();
    EmojiModel::loadEmojies("en");
  }
  ~Loaded() { EmojiModel::resetForTesting(); }
};

void BM_LoadTheGeneratedList(benchmark::State& state) {
  Loaded loaded;
  for (auto _ : state) EmojiModel::loadEmojies("en");
  state.counters["emoji"] = double(EmojiModel::allEmojis()->size());
}
BENCHMARK(BM_LoadTheGeneratedList)->Unit(benchmark::kMillisecond);

void BM_FilterForAThreeLetterText(benchmark::State& state) {
  Loaded loaded;
  EmojiSource source;
  for (auto _ : state) {
    source.filterEmojis(std::string("cat"));
    benchmark::DoNotOptimize(source.filteredEmojis.size());
  }
}
BENCHMARK(BM_FilterForAThreeLetterText)->Unit(benchmark::kMicrosecond);

void BM_PredictionsForOneWord(benchmark::State& state) {
  Loaded loaded;
  EmojiSource source;
  for (auto _ : state)
    benchmark::DoNotOptimize(source.predictedEmojis(std::optional<std::string>("smile")));
}
BENCHMARK(BM_PredictionsForOneWord)->Unit(benchmark::kMicrosecond);

void BM_RecentsWith200UsedEmoji(benchmark::State& state) {
  Loaded loaded;
  platform::defaults::Dictionary counts;
  const auto all = EmojiModel::allEmojis();
  for (size_t i = 0; i < 200 && i < all->size(); ++i)
    counts[(*all)[i * 7 % all->size()].emoji] = int64_t(i % 13 + 1);
  platform::defaults::Suite::open()->set("EmojiUsages", counts);
  for (auto _ : state) benchmark::DoNotOptimize(EmojiModel::recentEmojis());
}
BENCHMARK(BM_RecentsWith200UsedEmoji)->Unit(benchmark::kMicrosecond);

// The nine categories' sizes of the en list in a 375 × 320 grid.
class Grid : public CollectionViewDataSource, public HorizontalFlowLayoutDelegate {
 public:
  std::vector<int> counts;
  int numberOfSections(CollectionView&) override { return int(counts.size()); }
  int numberOfItems(CollectionView&, int section) override { return counts[size_t(section)]; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) override {
    return nullptr;
  }
  std::optional<Size> sizeForHeader(IndexPath) override { return Size{120, 30}; }
};

std::shared_ptr<Grid> enGrid() {
  Loaded loaded;
  auto grid = std::make_shared<Grid>();
  for (const auto& category : EmojiCategory::allCategories())
    grid->counts.push_back(int(category.emojis.size()));
  EmojiCategory::resetForTesting();
  return grid;
}

// A grid of those sections, loaded and not yet prepared.
struct GridView {
  std::shared_ptr<HorizontalFlowLayout> layout = std::make_shared<HorizontalFlowLayout>();
  std::shared_ptr<CollectionView> view;
  explicit GridView(const std::shared_ptr<Grid>& grid) {
    layout->itemSize = {38, 37};
    layout->delegate = grid;
    view = std::make_shared<CollectionView>(Rect{0, 0, 375, 270}, layout);
    view->dataSource = grid;
    view->reloadData();
  }
};

void BM_FirstPreparationOfTheGrid(benchmark::State& state) {
  auto grid = enGrid();
  for (auto _ : state) {
    state.PauseTiming();
    GridView fresh(grid);
    state.ResumeTiming();
    fresh.layout->prepare();
  }
}
BENCHMARK(BM_FirstPreparationOfTheGrid)->Unit(benchmark::kMicrosecond);

void BM_PreparationOnScroll(benchmark::State& state) {
  GridView prepared(enGrid());
  prepared.layout->prepare();
  double x = 0;
  for (auto _ : state) {
    x = x > 5000 ? 0 : x + 13;
    prepared.view->setContentOffset({x, 0});
    prepared.layout->prepare();
  }
}
BENCHMARK(BM_PreparationOnScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
