/*
 * Runs presage as a word predictor, with a temporary folder for each object. open takes an
 * installed database and trained builds one; both pass the unfinished object to configured, which
 * edits the stock XML, saves it in the folder and starts presage from it. A prediction stores the
 * text in past_, which presage reads back through a callback, and copies the words out.
 */
#include "tools/ksr/PresageSuggestions.h"

#include <presage.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/text/Utf8.h"

namespace tools::ksr {

namespace fs = std::filesystem;

namespace {

// The process id keeps running processes apart and the counter keeps the objects of one process
// apart.
fs::path newFolder() {
  static int opened = 0;
  return fs::temp_directory_path() /
         ("stilora-presage-" + std::to_string(getpid()) + "-" + std::to_string(++opened));
}

}  // namespace

std::unique_ptr<PresageSuggestions> PresageSuggestions::open(const std::string& language,
                                                             bool learning) {
  const fs::path database = "/usr/share/presage/database_" + language + ".db";
  if (!fs::exists(database)) return nullptr;
  std::unique_ptr<PresageSuggestions> out(new PresageSuggestions());
  out->folder_ = newFolder();
  return configured(std::move(out), database, learning);
}

std::unique_ptr<PresageSuggestions> PresageSuggestions::trained(const fs::path& training,
                                                                bool learning) {
  std::unique_ptr<PresageSuggestions> out(new PresageSuggestions());
  out->folder_ = newFolder();
  fs::create_directories(out->folder_);
  const fs::path database = out->folder_ / "database.db";
  // The first pass writes the 1-grams; passes 2 and 3 add -a so that their n-grams join the same
  // database.
  for (int n = 1; n <= 3; ++n) {
    const std::string command = "text2ngram -n " + std::to_string(n) + " -l -f sqlite " +
                                (n > 1 ? "-a " : "") + "-o '" + database.string() + "' '" +
                                training.string() + "' > /dev/null 2>&1";
    // Returning here destroys out, whose destructor removes the folder and the partial database.
    if (std::system(command.c_str()) != 0) return nullptr;
  }
  return configured(std::move(out), database, learning);
}

std::unique_ptr<PresageSuggestions> PresageSuggestions::configured(
    std::unique_ptr<PresageSuggestions> out, const fs::path& database, bool learning) {
  std::ifstream in("/etc/presage.xml");
  if (!in) return nullptr;
  std::stringstream stock;
  stock << in.rdbuf();
  std::string xml = stock.str();
  const std::vector<std::pair<std::string, std::string>> changes{
      {"<SUGGESTIONS>6<", "<SUGGESTIONS>3<"},
      {"<REPEAT_SUGGESTIONS>no<", "<REPEAT_SUGGESTIONS>yes<"},
      {"<ONLINE_LEARNING>yes<", learning ? "<ONLINE_LEARNING>yes<" : "<ONLINE_LEARNING>no<"},
      {"/usr/share/presage/database_en.db", database.string()},
      {"${HOME}/.presage/lm.db", (out->folder_ / "lm.db").string()},
      {"<LEARN>true<", learning ? "<LEARN>true<" : "<LEARN>false<"},
      // Without learning the user model stays empty (and presage cannot
      // open a database it may not create).
      {" UserSmoothedNgramPredictor ", learning ? " UserSmoothedNgramPredictor " : " "}};
  // Each search string must be present even where its replacement is identical, as with learning
  // on, so an unexpected configuration is refused rather than half changed.
  for (const auto& [from, to] : changes) {
    if (xml.find(from) == std::string::npos) return nullptr;
    xml = platform::text::replacingOccurrences(xml, from, to);
  }
  // Needed for open, which only names the folder; after trained it already exists and this does
  // nothing.
  fs::create_directories(out->folder_);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // presage reads it.
  std::ofstream(out->folder_ / "presage.xml") << xml;
  auto pastStream = [](void* arg) { return static_cast<const std::string*>(arg)->c_str(); };
  auto futureStream = [](void*) { return ""; };
  presage_t presage = nullptr;
  // presage keeps the address of past_. It stays valid because the object lives on the heap, only
  // its unique_ptr moves, and copying is deleted.
  if (presage_new_with_config(pastStream, &out->past_, futureStream, nullptr,
                              (out->folder_ / "presage.xml").c_str(), &presage) != PRESAGE_OK)
    return nullptr;
  out->presage_ = presage;
  return out;
}

// presage_ is still null when configuration failed early. presage is released before its files are
// removed, and the error_code overload keeps remove_all from throwing on a file system error.
PresageSuggestions::~PresageSuggestions() {
  if (presage_) presage_free(static_cast<presage_t>(presage_));
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::vector<std::string> PresageSuggestions::operator()(const std::string& text,
                                                        const std::string&) {
  // past_ must be set before presage_predict, which fetches the text through the callback. The
  // prefix argument is not used.
  past_ = text;
  std::vector<std::string> out;
  char** predictions = nullptr;
  if (presage_predict(static_cast<presage_t>(presage_), &predictions) == PRESAGE_OK &&
      predictions != nullptr) {
    // The array ends with a null pointer. The words are copied into out before the array is freed.
    for (char** p = predictions; *p != nullptr && out.size() < 3; ++p) out.emplace_back(*p);
    presage_free_string_array(predictions);
  }
  return out;
}

}  // namespace tools::ksr
