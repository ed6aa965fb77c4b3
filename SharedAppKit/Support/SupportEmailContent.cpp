/*
 * Builds a support message once, in the constructor, and turns it into a mailto link on request.
 * The ticket is made first because the subject quotes it; the files follow in the caller's order
 * and the device identifier comes last. Size is tested twice, on disk before a file is read and
 * again when the attachment is made, so a file that grows in between is still refused.
 */
#include "SharedAppKit/Support/SupportEmailContent.h"

#include <sys/stat.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "FoundationKit/Http/RequestUtilities.h"
#include "FoundationKit/Logging/Log.h"
#include "FoundationKit/Utilities/StringUtilities.h"
#include "platform/dispatch/Clock.h"
#include "platform/text/Locale.h"

namespace sharedappkit {
namespace {

// Seconds between the Unix epoch and 2001-01-01T00:00:00Z, the reference date
// the ticket counts from.
constexpr double kReferenceDate = 978307200;

// Year, month and day in the current locale's calendar, then the seconds
// since the reference date modulo 100000, all without leading zeros.
std::string ticket() {
  const auto now = platform::dispatch::Clock::current().wallNow();
  const double unixSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  // For 1736084707.75 the difference is 757777507.75, the remainder 77507.75 and the counter
  // 77507. A day is shorter than 100000 seconds, so two different seconds of one day never share a
  // counter.
  const auto remainder = static_cast<int64_t>(std::fmod(unixSeconds - kReferenceDate, 100000.0));
  const std::string counter = std::to_string(remainder);

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(platform::text::Locale::current().identifier.c_str());
  const std::string zone = platform::text::currentTimeZoneIdentifier();
  // ICU's createInstance takes ownership of the time zone, so only the calendar needs an owner
  // here.
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), locale, status));
  // Without a usable calendar the ticket is the counter alone.
  if (U_FAILURE(status) || !calendar) return counter;
  // ICU counts time in milliseconds.
  calendar->setTime(unixSeconds * 1000.0, status);
  // The year follows the locale's calendar: 2025 becomes 2568 under the Buddhist calendar of
  // th_TH.
  const int32_t year = calendar->get(UCAL_YEAR, status);
  // ICU months start at 0 for January.
  const int32_t month = calendar->get(UCAL_MONTH, status) + 1;
  const int32_t day = calendar->get(UCAL_DATE, status);
  // ICU calls pass an earlier failure through, so one check covers setTime and the three reads.
  if (U_FAILURE(status)) return counter;
  return std::to_string(year) + std::to_string(month) + std::to_string(day) + counter;
}

// The division drops the fraction: 512000 bytes are logged as 500 kb.
void logTooBig(const std::string& filename, std::size_t bytes) {
  foundationkit::logInfo(filename + " attachment is too big (" + std::to_string(bytes / 1024) +
                         " kb).");
}

// Gives nothing for a missing file, a folder or one too big, but an empty vector for an empty
// file, which is therefore still attached.
std::optional<std::vector<uint8_t>> readSmallFile(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
  // A file at or past the limit is refused anyway: never read it into memory.
  if (static_cast<std::size_t>(status.st_size) >= SupportEmailContent::Attachment::kLimit) {
    logTooBig(path.filename().string(), static_cast<std::size_t>(status.st_size));
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<SupportEmailContent::Attachment> SupportEmailContent::Attachment::make(
    std::string mimetype, std::vector<uint8_t> data, std::string filename) {
  // The name is logged before it is moved into the attachment below.
  if (data.size() >= kLimit) {
    logTooBig(filename, data.size());
    return std::nullopt;
  }
  return Attachment{std::move(mimetype), std::move(data), std::move(filename)};
}

SupportEmailContent::SupportEmailContent(
    const Environment& environment, const std::vector<std::filesystem::path>& attachmentFileUrls,
    const std::string& appName) {
  supportTicket = ticket();
  emailSubject = appName + " - #" + supportTicket;
  const foundationkit::DeviceInfo& device = environment.deviceInfo();
  emailBody = "\n\n\nv" + device.app.build + " " + device.model + "/" + device.operatingSystem;
  for (const std::filesystem::path& file : attachmentFileUrls) {
    std::optional<std::vector<uint8_t>> bytes = readSmallFile(file);
    if (!bytes) continue;
    if (auto attachment = Attachment::make("application/octet-stream", std::move(*bytes),
                                           file.filename().string()))
      attachments.push_back(std::move(*attachment));
  }
  if (auto info = Attachment::make(
          "text/plain", std::vector<uint8_t>(device.identifier.begin(), device.identifier.end()),
          "info"))
    attachments.push_back(std::move(*info));
}

std::optional<std::string> SupportEmailContent::mailtoLinkWithAddress(
    const std::string& address) const {
  // The address goes into the link as it stands, so it is checked first; a text that cannot be
  // encoded leaves its field empty.
  if (!foundationkit::isValidEmail(address)) return std::nullopt;
  return "mailto:" + address +
         "?subject=" + foundationkit::urlEncodedString(emailSubject).value_or("") +
         "&body=" + foundationkit::urlEncodedString(emailBody).value_or("");
}

}  // namespace sharedappkit
