// transcript-tool: records conversations into the transcript store and
// shares them from the shell.
//
//   transcript-tool record --script CONVERSATION.json
//   transcript-tool list
//   transcript-tool share --format text|pdf|json [--id last|URI] --outbox DIR
//   transcript-tool export-pdf IN.html OUT.pdf

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"
#include "SharedAppKit/Transcripts/TranscriptSharer.h"
#include "SharedAppKit/Transcripts/TranscriptsStore.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/Locale.h"
#include "platform/ui/Share.h"

namespace {

using sharedappkit::TranscriptDate;
using sharedappkit::TranscriptsStore;

// Every command line that is not understood ends here, and the 2 goes back through main as the
// exit status. It differs from the 1 that the commands return when the work itself fails, so a
// shell script can tell the two apart.
int usage() {
  std::cerr << "usage: transcript-tool record --script CONVERSATION.json\n"
               "       transcript-tool list\n"
               "       transcript-tool share --format text|pdf|json [--id last|URI] --outbox DIR\n"
               "       transcript-tool export-pdf IN.html OUT.pdf\n";
  return 2;
}

std::shared_ptr<translationkit::DialectDataSource> dialects() {
  return std::make_shared<translationkit::DialectDataSource>(nullptr,
                                                             platform::text::Locale::current());
}

// The first match wins and its neighbour is returned as it stands, even if it looks like another
// option. Writing the bound as i + 1 < size keeps args[i + 1] in range and also holds for an empty
// list, where size() - 1 would wrap. A name in last place has no value and counts as absent:
// {"--format", "pdf", "--outbox"} gives "pdf" for --format and nullopt for --outbox.
std::optional<std::string> option(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return std::nullopt;
}

// Wall-clock time with its fraction, in the same unit as the script's dates, so it can stand in
// for a "start", "date" or "end" that the script leaves out.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// {"name", "start", "end", "participants": [{"name", "userID"}], "utterances":
// [{"userID", "dialect", "text", "date", "transliteration", "translations":
// [{"dialect", "text", "transliteration"}]}]}; dates in seconds since 1970.
int record(const std::string& scriptPath) {
  std::ifstream in(scriptPath);
  if (!in) {
    std::cerr << "transcript-tool: cannot read " << scriptPath << "\n";
    return 1;
  }
  nlohmann::json script;
  try {
    script = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "transcript-tool: " << scriptPath << ": " << e.what() << "\n";
    return 1;
  }
  auto source = dialects();
  TranscriptsStore store(std::nullopt, TranscriptsStore::StoreType::sqlite);
  std::vector<TranscriptsStore::ParticipantInfo> people;
  for (const auto& p : script.value("participants", nlohmann::json::array()))
    people.push_back({p.value("name", ""), p.value("userID", "")});
  // The callbacks below write these two and the code reads them right after each call, so it
  // relies on the store calling back before it returns. A value in failure stops the work; id is
  // needed by each later store call.
  std::optional<platform::objectstore::ObjectId> id;
  std::optional<platform::Error> failure;
  store.startTranscript(script.value("name", "Conversation"),
                        TranscriptDate{script.value("start", nowSeconds())}, people,
                        [&](const platform::Result<platform::objectstore::ObjectId>& result) {
                          if (result.isFailure())
                            failure = result.failureError();
                          else
                            id = result.successValue();
                        });
  for (const auto& u : script.value("utterances", nlohmann::json::array())) {
    // A failed start leaves id empty, and *id is dereferenced further down, so the loop must stop
    // before touching the first utterance.
    if (!id) break;
    std::vector<translationkit::TextTranslation> translations;
    for (const auto& t : u.value("translations", nlohmann::json::array())) {
      // Two lookups in a row: the text must parse as a key, and the source must know that key.
      // Either miss leaves dialect empty and ends the run with 1. A translation without a
      // "dialect" goes through the same path with an empty name.
      auto key = translationkit::fromString<translationkit::DialectKey>(t.value("dialect", ""));
      auto dialect = key ? source->dialectForKey(*key) : std::nullopt;
      if (!dialect) {
        std::cerr << "transcript-tool: unknown dialect " << t.value("dialect", "") << "\n";
        return 1;
      }
      std::optional<std::string> transliteration;
      // Testing contains() keeps a missing key apart from an empty text: the first stays nullopt,
      // the second is passed on as an empty string. It also guards the [] lookup, which on a const
      // object must not be given a missing key.
      if (t.contains("transliteration")) transliteration = t["transliteration"].get<std::string>();
      translations.emplace_back(t.value("text", ""), *dialect, std::nullopt, std::nullopt,
                                transliteration, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt);
    }
    std::optional<std::string> transliteration;
    if (u.contains("transliteration")) transliteration = u["transliteration"].get<std::string>();
    // An utterance can fail in two ways, through the callback's result or by a thrown
    // platform::Error. Both end up in failure, so one check after the block handles them. The
    // utterance's own dialect is handed over as text, unlike those of its translations, which were
    // resolved above.
    try {
      store.addUtteranceToTranscript(
          *id, u.value("userID", ""), TranscriptDate{u.value("date", nowSeconds())},
          u.value("dialect", ""), u.value("text", ""), transliteration, translations,
          [&](const platform::Result<platform::objectstore::ObjectId>& result) {
            if (result.isFailure()) failure = result.failureError();
          });
    } catch (const platform::Error& error) {
      failure = error;
    }
    if (failure) break;
  }
  // The transcript is finished only if it was started and each utterance went in. This call can
  // set failure as well, which is why the error report comes after it.
  if (id && !failure)
    store.finishTranscript(*id, TranscriptDate{script.value("end", nowSeconds())},
                           [&](const std::optional<platform::Error>& error) {
                             if (error) failure = error;
                           });
  if (failure) {
    std::cerr << "transcript-tool: " << failure->localizedDescription() << "\n";
    return 1;
  }
  // Standard output carries just the URI, with errors going to stderr, so a shell can capture it
  // and hand it to share --id.
  std::cout << id->uriRepresentation() << "\n";
  return 0;
}

// Prints one tab-separated line for each transcript: URI, name, start date and number of
// utterances. The URI is the text that share compares with --id. An empty store prints nothing and
// still returns 0.
int list() {
  TranscriptsStore store(std::nullopt, TranscriptsStore::StoreType::sqlite);
  foundationkit::CoreDataFetcher<sharedappkit::Transcript> fetcher(
      store.stack().mainContext(), sharedappkit::Transcript::defaultSortDescriptors());
  auto all = fetcher.all(sharedappkit::Transcript::defaultSortDescriptors());
  if (all.isFailure()) {
    std::cerr << "transcript-tool: " << all.failureError().localizedDescription() << "\n";
    return 1;
  }
  for (const auto& t : all.successValue())
    std::cout << t->objectID().uriRepresentation() << "\t" << t->name() << "\t"
              << sharedappkit::TranscriptSharer::dateText(t->startDate()) << "\t"
              << t->utterances().size() << "\n";
  return 0;
}

int share(const std::vector<std::string>& args) {
  const auto format = option(args, "--format");
  const auto outbox = option(args, "--outbox");
  const auto which = option(args, "--id").value_or("last");
  // Checked before the store is opened, so a bad command line costs nothing. The last else of the
  // format choice below relies on this test to mean json.
  if (!format || !outbox || (*format != "text" && *format != "pdf" && *format != "json"))
    return usage();
  TranscriptsStore store(std::nullopt, TranscriptsStore::StoreType::sqlite);
  std::shared_ptr<sharedappkit::Transcript> transcript;
  if (which == "last") {
    transcript = store.lastTranscript();
  } else {
    // There is no lookup by URI here: all transcripts are fetched and their URIs compared as text.
    // No match, or a failed fetch, leaves transcript null and is reported below.
    foundationkit::CoreDataFetcher<sharedappkit::Transcript> fetcher(store.stack().mainContext());
    auto all = fetcher.all(sharedappkit::Transcript::defaultSortDescriptors());
    if (!all.isFailure())
      for (const auto& t : all.successValue())
        if (t->objectID().uriRepresentation() == which) transcript = t;
  }
  if (!transcript) {
    std::cerr << "transcript-tool: no such transcript\n";
    return 1;
  }
  platform::ui::OutboxShareSink sink(*outbox);
  // The sink is a local installed by address, so it has to stay in scope until the
  // install(nullptr) below takes it out again.
  platform::ui::ShareSink::install(&sink);
  auto root = std::make_shared<platform::ui::ViewController>();
  auto view = root->view();
  if (*format == "text")
    sharedappkit::sharePlainText(transcript, root, view, dialects(), std::nullopt, std::nullopt);
  else if (*format == "pdf")
    sharedappkit::sharePDFFile(transcript, root, view, dialects(), std::nullopt, std::nullopt);
  else
    sharedappkit::shareJSON(transcript, root, view, dialects(), std::nullopt, std::nullopt);
  // Sharing may finish after the share call has returned, so the main loop is run until the sink
  // has counted a success or a failure.
  platform::dispatch::RunLoop::main().runUntil(
      [&] { return sink.sharedCount() > 0 || sink.failureCount() > 0; }, 30);
  platform::ui::ShareSink::install(nullptr);
  sharedappkit::currentTranscriptSharer().reset();
  // Success means exactly one share and no failure. If the wait ends with both counts still at
  // zero, the result is 1.
  return sink.failureCount() == 0 && sink.sharedCount() == 1 ? 0 : 1;
}

int exportPdf(const std::string& input, const std::string& output) {
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "transcript-tool: cannot read " << input << "\n";
    return 1;
  }
  std::stringstream html;
  // Copies the whole file unchanged, as it was opened in binary mode. An empty file sets the fail
  // bit on html, but only html.str() is used afterwards, and that is simply empty.
  html << in.rdbuf();
  sharedappkit::PDFPrintPageRenderer renderer;
  std::optional<platform::Error> failure;
  renderer.exportPDF(html.str(), output,
                     [&](const std::optional<platform::Error>& error) { failure = error; });
  if (failure) {
    std::cerr << "transcript-tool: " << failure->localizedDescription() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string command = args.front();
  // With the command name gone, args holds just its own arguments, which is why export-pdf can ask
  // for exactly two. Any other number falls through to usage().
  args.erase(args.begin());
  if (command == "record") {
    auto script = option(args, "--script");
    return script ? record(*script) : usage();
  }
  if (command == "list") return list();
  if (command == "share") return share(args);
  if (command == "export-pdf" && args.size() == 2) return exportPdf(args[0], args[1]);
  return usage();
}
