/*
 * Turns a transcript into text, markup or JSON and hands the result to a share sheet. The free
 * functions at the bottom put a new sharer in one process-wide slot and start a flow on it; the
 * overload with a header uses a local sharer instead. The builders read the utterances through one
 * date-sorted list. Plain text goes straight to the sheet, the PDF arrives through the printer's
 * callback, and the JSON is written, zipped and tidied up before the sheet appears. On the two
 * file paths an error is reported in place of the sheet.
 */
#include "SharedAppKit/Transcripts/TranscriptSharer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "FoundationKit/Utilities/Base64.h"
#include "SharedAppKit/Flags/FlagImage.h"
#include "SharedAppKit/Zip/FileManagerZip.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Files.h"
#include "platform/files/RotatingFile.h"
#include "platform/text/DateFormatting.h"
#include "platform/text/Utf8.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Share.h"

namespace sharedappkit {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::ui::ActivityItem;

namespace {

// Goes on searching behind the value it just put in, so a value that holds the placeholder itself
// is not expanded again and cannot loop forever. The placeholder must not be empty.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

// Going through duration<double> keeps fractions of a second down to the clock's own tick.
std::chrono::system_clock::time_point timePoint(TranscriptDate date) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(date.secondsSince1970)));
}

std::optional<Error> documentsMissing() {
  return platform::files::posixError(ENOENT, "open the Documents folder",
                                     platform::files::dataRoot());
}

}  // namespace

TranscriptSharer::TranscriptSharer(std::shared_ptr<Transcript> transcript,
                                   std::shared_ptr<translationkit::DialectDataSource> dialectSource,
                                   std::optional<std::string> appName,
                                   std::optional<std::string> footer)
    : transcript(std::move(transcript)),
      dialectSource(std::move(dialectSource)),
      appName(std::move(appName)),
      footerText(std::move(footer)) {}

std::shared_ptr<const platform::ui::Image> TranscriptSharer::defaultFlagImage(
    const translationkit::Dialect& dialect) {
  return flagImage(dialect, FlagSize::size60, /*useMixedFlag=*/false);
}

std::string TranscriptSharer::dateText(TranscriptDate date) {
  return platform::text::formatDate(timePoint(date), platform::text::DateStyle::full,
                                    platform::text::DateStyle::short_);
}

// A finished transcript is dated by its end, one still running by the replaceable clock. The plain
// text and the JSON use the start date instead.
std::string TranscriptSharer::endOrNowText() const {
  if (auto end = transcript->endDate()) return dateText(*end);
  return platform::text::formatDate(now(), platform::text::DateStyle::full,
                                    platform::text::DateStyle::short_);
}

// Falls back twice: for a key the enum doesn't know, and for a known key without a dialect in the
// data source. The label can therefore hold arbitrary stored characters, and a caller that builds
// a file name from it must pass it through safeFileName.
std::string TranscriptSharer::dialectLabel(const std::string& key) const {
  if (auto known = translationkit::fromString<translationkit::DialectKey>(key))
    if (auto dialect = dialectSource->dialectForKey(*known)) return dialect->localizedDialectName();
  return key;
}

ObjectsOf<TranscriptUtterance> TranscriptSharer::orderedUtterances() const {
  auto utterances = transcript->utterances();
  // The sort must be stable: a plain sort could swap utterances of the same moment, and with them
  // the first one, which decides the flags and the PDF name.
  std::stable_sort(utterances.begin(), utterances.end(),
                   [](const auto& a, const auto& b) { return a->date() < b->date(); });
  return utterances;
}

// Each utterance becomes a block: its own line, one line per translation, then an empty line,
// which also follows an untranslated utterance.
std::string TranscriptSharer::plainText() const {
  std::string text = dateText(transcript->startDate()) + "\n\n";
  for (const auto& utterance : orderedUtterances()) {
    text += dialectLabel(utterance->dialectKey()) + ": " + utterance->text() + "\n";
    for (const auto& translation : utterance->translations())
      text += dialectLabel(translation->dialectKey()) + ": " + translation->text() + "\n";
    text += "\n";
  }
  return text;
}

// Two kinds of missing are kept apart. No value means there is no picture, and html() leaves the
// placeholder where it is; an empty string means a picture was found but could not be encoded as
// PNG, and the placeholder is replaced by nothing.
std::optional<std::string> TranscriptSharer::flagText(const std::string& key) const {
  if (!flagImages) return std::nullopt;
  auto known = translationkit::fromString<translationkit::DialectKey>(key);
  if (!known) return std::nullopt;
  auto dialect = dialectSource->dialectForKey(*known);
  if (!dialect) return std::nullopt;
  auto image = flagImages(*dialect);
  if (!image) return std::nullopt;
  auto png = image->pngData();
  if (png.isFailure()) return std::string();
  return foundationkit::base64Encode(png.successValue());
}

// The order of the replacements matters. The utterance texts go in last, with {content}, so a text
// that reads "{date}" or "{flag1}" is printed as written and not filled in.
std::string TranscriptSharer::html() const {
  std::string markup = transcriptHtmlTemplate();
  const auto utterances = orderedUtterances();
  replaceAll(markup, "{date}", escapeHtml(endOrNowText()));
  if (!utterances.empty()) {
    // The earliest utterance decides both flags: its own dialect gives the first, its first
    // translation the second. For German at 09:00 translated into English, flag1 is German and
    // flag2 English, even if a 10:00 line was stored before it.
    const auto& first = utterances.front();
    if (auto flag = flagText(first->dialectKey())) replaceAll(markup, "{flag1}", *flag);
    const auto translations = first->translations();
    if (!translations.empty())
      if (auto flag = flagText(translations.front()->dialectKey()))
        replaceAll(markup, "{flag2}", *flag);
  }
  std::string content;
  for (const auto& utterance : utterances) {
    const auto author = utterance->author();
    // Without an author the id is empty. It is escaped because it lands inside a quoted attribute,
    // where a bare quote would end the class list early.
    const std::string userID = escapeHtml(author ? author->userID() : std::string());
    content += "<p class=\"input " + userID + "\">" + escapeHtml(utterance->text()) + "</p>\n";
    for (const auto& translation : utterance->translations())
      content +=
          "<p class=\"translation  " + userID + "\">" + escapeHtml(translation->text()) + "</p>\n";
  }
  replaceAll(markup, "{content}", content);
  return markup;
}

// Without utterances, or when the earliest one has no translation, there is no dialect pair to
// name and the fixed name is used, even if later utterances are translated.
std::string TranscriptSharer::pdfFileName() const {
  const auto utterances = orderedUtterances();
  if (utterances.empty()) return "Transcript.pdf";
  const auto translations = utterances.front()->translations();
  if (translations.empty()) return "Transcript.pdf";
  return safeFileName("Transcript " + endOrNowText() + " " +
                          dialectLabel(utterances.front()->dialectKey()) + " - " +
                          dialectLabel(translations.front()->dialectKey()),
                      ".pdf");
}

Result<std::string> TranscriptSharer::jsonDocument() const {
  nlohmann::json document;
  document["date_string"] = dateText(transcript->startDate());
  document["date"] = transcript->startDate().secondsSince1970;
  auto list = nlohmann::json::array();
  for (const auto& utterance : orderedUtterances()) {
    const auto translations = utterance->translations();
    // An entry needs both a source and a target, so untranslated utterances are left out. Of
    // several translations the first alone is written.
    if (translations.empty()) continue;
    list.push_back({{"from", dialectLabel(utterance->dialectKey())},
                    {"to", dialectLabel(translations.front()->dialectKey())},
                    {"text", utterance->text()},
                    {"translation", translations.front()->text()}});
  }
  document["utterances"] = std::move(list);
  // Encoding is checked here: nlohmann::json takes strings with any bytes and throws on invalid
  // UTF-8 when it dumps them. The exception becomes a failed Result, so shareJSON can report it
  // like a file error.
  try {
    return Result<std::string>::success(document.dump(2));
  } catch (const nlohmann::json::exception& e) {
    return Result<std::string>::failure(
        Error("NSCocoaErrorDomain", 2048,
              std::string("The transcript cannot be written as JSON: ") + e.what()));
  }
}

// Without a source view the sheet gets no popover anchor; without a controller nothing is
// presented and no failure is reported.
void TranscriptSharer::present(const Controller& on, const SourceView& from,
                               std::vector<ActivityItem> items) {
  auto sheet = std::make_shared<platform::ui::ActivityViewController>(std::move(items));
  if (from) sheet->popoverAnchor = platform::ui::PopoverAnchor{from, from->bounds()};
  if (on) on->present(sheet, true);
}

void TranscriptSharer::shareTranscript(const Controller& on, const SourceView& from) {
  auto sheet = std::make_shared<platform::ui::AlertController>(
      std::string("Share Transcript"), std::nullopt,
      platform::ui::AlertController::Style::actionSheet);
  using Style = platform::ui::AlertAction::Style;
  // The buttons hold the sharer strongly, so it outlives a later call that replaces the current
  // one. The sharer must be owned by a shared_ptr; on a local object shared_from_this throws
  // std::bad_weak_ptr.
  auto self = shared_from_this();
  auto action = [&](const char* title, Style style,
                    void (TranscriptSharer::*flow)(const Controller&, const SourceView&)) {
    // The handler copies what it uses, because it can run after shareTranscript has returned.
    // Cancel comes with a null flow and so does nothing.
    sheet->addAction(std::make_shared<platform::ui::AlertAction>(
        title, style, [self, on, from, flow](platform::ui::AlertAction&) {
          if (flow) (self.get()->*flow)(on, from);
        }));
  };
  action("Plain Text", Style::defaultStyle, &TranscriptSharer::sharePlainText);
  action("PDF File", Style::defaultStyle, &TranscriptSharer::sharePDFFile);
  action("JSON", Style::defaultStyle, &TranscriptSharer::shareJSON);
  action("Cancel", Style::cancel, nullptr);
  if (from) sheet->popoverAnchor = platform::ui::PopoverAnchor{from, from->bounds()};
  if (on) on->present(sheet, true);
}

void TranscriptSharer::sharePlainText(const Controller& on, const SourceView& from) {
  present(on, from, {ActivityItem::ofText(plainText())});
}

void TranscriptSharer::sharePDFFile(const Controller& on, const SourceView& from) {
  auto documents = platform::files::documents();
  if (!documents) return platform::ui::reportShareFailure(*documentsMissing());
  const fs::path file = *documents / pdfFileName();
  // The printer keeps its callback, so the callback must not keep the sharer.
  std::weak_ptr<TranscriptSharer> weak = weak_from_this();
  // The path is copied too, since the callback may outlive this call. If the sharer is gone by
  // then, an error is still reported, but a finished PDF brings up no sheet.
  printer->exportPDF(html(), file, [weak, on, from, file](const std::optional<Error>& error) {
    if (error) return platform::ui::reportShareFailure(*error);
    if (auto self = weak.lock()) self->present(on, from, {ActivityItem::ofFile(file)});
  });
}

void TranscriptSharer::shareJSON(const Controller& on, const SourceView& from) {
  auto documents = platform::files::documents();
  if (!documents) return platform::ui::reportShareFailure(*documentsMissing());
  const fs::path folder = *documents / "Transcript";
  const fs::path archive = *documents / "Transcript.qvx";
  const fs::path json = folder / "transcript.json";
  auto cleanUp = [&] {
    (void)platform::files::removeItemIfPresent(json);
    (void)platform::files::removeItemIfPresent(folder);
  };
  // The steps run in a lambda that returns at the first error, so the tidying after it happens on
  // success and failure alike.
  auto made = [&]() -> std::optional<Error> {
    // Leftovers of an earlier share go first. The old archive is therefore gone even when a later
    // step fails.
    for (const auto& item : {folder, archive}) {
      auto removed = platform::files::removeItemIfPresent(item);
      if (removed.isFailure()) return removed.failureError();
    }
    // On failure errno is read at once, before another call can overwrite it.
    if (!platform::files::makeFolder(folder))
      return platform::files::posixError(errno, "create", folder);
    auto document = jsonDocument();
    if (document.isFailure()) return document.failureError();
    auto written = platform::files::writeFileAtomically(json, document.successValue());
    if (written.isFailure()) return written.failureError();
    // Keeping the parent gives the entry the path Transcript/transcript.json.
    auto zipped = zipItem(folder, archive, /*shouldKeepParent=*/true, CompressionMethod::none);
    if (zipped.isFailure()) {
      (void)platform::files::removeItemIfPresent(archive);
      return zipped.failureError();
    }
    return std::nullopt;
  }();
  cleanUp();
  if (made) return platform::ui::reportShareFailure(*made);
  present(on, from, {ActivityItem::ofFile(archive)});
}

std::string safeFileName(std::string_view name, std::string_view extension) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // C1 controls are U+0080…U+009F: C2 80…C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out += '_';
      // Skips the second byte of the pair, so a C1 control gives a single underscore.
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
      out += '_';
    else
      out += static_cast<char>(c);
  }
  // Runs after the replacement, so "../../etc/passwd" is ".._.._etc_passwd" by now and becomes
  // "_.._etc_passwd". A name of nothing but dots gives npos here, is emptied, and leaves the bare
  // extension.
  out.erase(0, out.find_first_not_of('.'));
  const size_t limit = 255 - std::min<size_t>(extension.size(), 255);
  if (out.size() > limit) {
    // Steps back while the first byte to be dropped continues a character. With ".pdf" the limit
    // is 251; if a two-byte character fills bytes 250 and 251, the cut moves to 250 and drops it
    // whole.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out + std::string(extension);
}

// This slot keeps a sharer alive while its PDF is printed, since the printer's callback refers to
// it weakly. Storing a new sharer lets go of the previous one.
std::shared_ptr<TranscriptSharer>& currentTranscriptSharer() {
  static std::shared_ptr<TranscriptSharer> current;
  return current;
}

namespace {

template <typename Flow>
void startFlow(const std::shared_ptr<Transcript>& transcript,
               std::shared_ptr<translationkit::DialectDataSource> dialects,
               std::optional<std::string> appName, std::optional<std::string> footer, Flow flow) {
  auto& current = currentTranscriptSharer();
  current = std::make_shared<TranscriptSharer>(transcript, std::move(dialects), std::move(appName),
                                               std::move(footer));
  // The flow is called before startFlow returns, which is why the lambdas below may capture the
  // controller and the view by reference.
  flow(*current);
}

}  // namespace

void sharingDialog(const std::shared_ptr<Transcript>& transcript,
                   const TranscriptSharer::Controller& on, const TranscriptSharer::SourceView& from,
                   std::shared_ptr<translationkit::DialectDataSource> dialects,
                   std::optional<std::string> appName, std::optional<std::string> footer) {
  startFlow(transcript, std::move(dialects), std::move(appName), std::move(footer),
            [&](TranscriptSharer& sharer) { sharer.shareTranscript(on, from); });
}
void sharePlainText(const std::shared_ptr<Transcript>& transcript,
                    const TranscriptSharer::Controller& on,
                    const TranscriptSharer::SourceView& from,
                    std::shared_ptr<translationkit::DialectDataSource> dialects,
                    std::optional<std::string> appName, std::optional<std::string> footer) {
  startFlow(transcript, std::move(dialects), std::move(appName), std::move(footer),
            [&](TranscriptSharer& sharer) { sharer.sharePlainText(on, from); });
}
void sharePDFFile(const std::shared_ptr<Transcript>& transcript,
                  const TranscriptSharer::Controller& on, const TranscriptSharer::SourceView& from,
                  std::shared_ptr<translationkit::DialectDataSource> dialects,
                  std::optional<std::string> appName, std::optional<std::string> footer) {
  startFlow(transcript, std::move(dialects), std::move(appName), std::move(footer),
            [&](TranscriptSharer& sharer) { sharer.sharePDFFile(on, from); });
}
void shareJSON(const std::shared_ptr<Transcript>& transcript,
               const TranscriptSharer::Controller& on, const TranscriptSharer::SourceView& from,
               std::shared_ptr<translationkit::DialectDataSource> dialects,
               std::optional<std::string> appName, std::optional<std::string> footer) {
  startFlow(transcript, std::move(dialects), std::move(appName), std::move(footer),
            [&](TranscriptSharer& sharer) { sharer.shareJSON(on, from); });
}

void sharePlainText(const std::shared_ptr<Transcript>& transcript,
                    const TranscriptSharer::Controller& on,
                    std::shared_ptr<translationkit::DialectDataSource> dialects,
                    const std::optional<std::string>& header,
                    const std::optional<std::string>& footer) {
  // A local sharer is enough: plainText() needs no shared ownership. The current sharer stays as
  // it was.
  TranscriptSharer sharer(transcript, std::move(dialects), std::nullopt, std::nullopt);
  // A missing header or footer counts as empty, but its line feed stays.
  const std::string text =
      header.value_or("") + "\n" + sharer.plainText() + "\n" + footer.value_or("");
  auto sheet = std::make_shared<platform::ui::ActivityViewController>(
      std::vector<ActivityItem>{ActivityItem::ofText(text)});
  if (on) on->present(sheet, true);
}

}  // namespace sharedappkit
