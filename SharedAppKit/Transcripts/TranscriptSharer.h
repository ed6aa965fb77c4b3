#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"
#include "SharedAppKit/Transcripts/TranscriptModel.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/ui/Image.h"
#include "platform/ui/Share.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace sharedappkit {

// Turns one stored transcript into plain text, a PDF file or a JSON file in
// a ZIP archive, and hands it to the share sheet. Files go to the app's own
// Documents folder: the PDF under a name made from the date and dialects
// (overwritten by the next export of that name), the archive as
// "Transcript.qvx" (replaced by the next JSON share). When a file cannot be
// written, no sheet appears and the error goes to the share sink.
//
// Main thread only.
class TranscriptSharer : public std::enable_shared_from_this<TranscriptSharer> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // The flag picture of a dialect at 60 points, when there is one.
  using FlagImages =
      std::function<std::shared_ptr<const platform::ui::Image>(const translationkit::Dialect&)>;

  TranscriptSharer(std::shared_ptr<Transcript> transcript,
                   std::shared_ptr<translationkit::DialectDataSource> dialectSource,
                   std::optional<std::string> appName, std::optional<std::string> footer);

  const std::shared_ptr<Transcript> transcript;
  const std::shared_ptr<translationkit::DialectDataSource> dialectSource;
  const std::optional<std::string> appName;
  const std::optional<std::string> footerText;
  const std::shared_ptr<PDFPrintPageRenderer> printer = std::make_shared<PDFPrintPageRenderer>();
  // The dialect's 60-point flag without mixed flags; without one, the
  // flags stay out of the PDF.
  FlagImages flagImages = defaultFlagImage;

  static std::shared_ptr<const platform::ui::Image> defaultFlagImage(
      const translationkit::Dialect& dialect);
  // The moment an unfinished transcript is shown with.
  Clock now = [] { return std::chrono::system_clock::now(); };

  using Controller = std::shared_ptr<platform::ui::ViewController>;
  using SourceView = std::shared_ptr<platform::ui::View>;

  // The action sheet "Share Transcript" with the three formats and "Cancel".
  void shareTranscript(const Controller& on, const SourceView& from);
  void sharePlainText(const Controller& on, const SourceView& from);
  void sharePDFFile(const Controller& on, const SourceView& from);
  void shareJSON(const Controller& on, const SourceView& from);

  // What the formats are made of.
  std::string plainText() const;
  std::string html() const;
  std::string pdfFileName() const;
  // Fails when the texts cannot be written as JSON (text that is not UTF-8).
  platform::Result<std::string> jsonDocument() const;
  // The localized name of a known dialect key, else the key as stored.
  std::string dialectLabel(const std::string& key) const;
  // The utterances by date, oldest first, equal dates in stored order.
  ObjectsOf<TranscriptUtterance> orderedUtterances() const;

  // The full date with the short time, in the current locale and time zone.
  static std::string dateText(TranscriptDate date);

 private:
  std::string endOrNowText() const;
  std::optional<std::string> flagText(const std::string& key) const;
  void present(const Controller& on, const SourceView& from,
               std::vector<platform::ui::ActivityItem> items);
};

// Texts are put into the markup as text: & < > " and ' become references.
std::string escapeHtml(std::string_view text);

// The markup of a transcript PDF, with the four placeholders "{date}",
// "{flag1}", "{flag2}" and "{content}".
const std::string& transcriptHtmlTemplate();

// A name for a file in a folder of ours, made from stored texts: "/", "\",
// NUL and other control characters become "_", leading dots go, and the
// name is cut to 255 bytes on a character boundary, keeping the extension.
std::string safeFileName(std::string_view name, std::string_view extension);

// The process's sharer of the latest entry call below; main thread only.
std::shared_ptr<TranscriptSharer>& currentTranscriptSharer();

// Each makes a new current sharer for the transcript and starts its flow.
void sharingDialog(const std::shared_ptr<Transcript>& transcript,
                   const TranscriptSharer::Controller& on, const TranscriptSharer::SourceView& from,
                   std::shared_ptr<translationkit::DialectDataSource> dialects,
                   std::optional<std::string> appName, std::optional<std::string> footer);
void sharePlainText(const std::shared_ptr<Transcript>& transcript,
                    const TranscriptSharer::Controller& on,
                    const TranscriptSharer::SourceView& from,
                    std::shared_ptr<translationkit::DialectDataSource> dialects,
                    std::optional<std::string> appName, std::optional<std::string> footer);
void sharePDFFile(const std::shared_ptr<Transcript>& transcript,
                  const TranscriptSharer::Controller& on, const TranscriptSharer::SourceView& from,
                  std::shared_ptr<translationkit::DialectDataSource> dialects,
                  std::optional<std::string> appName, std::optional<std::string> footer);
void shareJSON(const std::shared_ptr<Transcript>& transcript,
               const TranscriptSharer::Controller& on, const TranscriptSharer::SourceView& from,
               std::shared_ptr<translationkit::DialectDataSource> dialects,
               std::optional<std::string> appName, std::optional<std::string> footer);
// Shares the header, a line feed, the plain text, a line feed and the
// footer as one text, with no popover anchor.
void sharePlainText(const std::shared_ptr<Transcript>& transcript,
                    const TranscriptSharer::Controller& on,
                    std::shared_ptr<translationkit::DialectDataSource> dialects,
                    const std::optional<std::string>& header,
                    const std::optional<std::string>& footer);

}  // namespace sharedappkit
