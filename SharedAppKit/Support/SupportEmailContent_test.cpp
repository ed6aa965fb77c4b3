/*
 * Checks the ticket, the texts, the attachment limit and the mailto link. Clock, locale and time
 * zone are fixed by the fixture, so the ticket's date part is predictable. Python recomputes the
 * counter and decodes the link, which keeps the expected values independent of the C++ code under
 * test.
 */
#include "SharedAppKit/Support/SupportEmailContent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::commandOutput;

// The en_US locale gives the Gregorian calendar and UTC keeps the day from shifting with the
// machine's zone.
class SupportEmailContentTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home_;
  testing::ScopedTestEnvironment scoped_;
  platform::text::testing::FixedLocaleEnvironment locale_{
      platform::text::Locale::fromIdentifier("en_US"), "UTC"};
  platform::dispatch::ScopedVirtualTime time_;

  fs::path file(const std::string& name, std::size_t size) {
    const fs::path path = home_.path() / name;
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, 'a');
    return path;
  }
};

TEST_F(SupportEmailContentTest, TicketSubjectAndBody) {
  // 5 January 2025, 13:45:07.75 UTC.
  const auto instant =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1736084707750));
  // This must come before the content is constructed, since the constructor reads the clock.
  time_.executor().clock().setWallStart(instant);
  const SupportEmailContent content(scoped_.environment(), {}, "Scribora");
  const std::string seconds = commandOutput(
      "/usr/bin/python3 -c 'import datetime; t = datetime.datetime(2025, 1, 5, 13, 45, 7, 750000, "
      "datetime.timezone.utc); r = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc); "
      "print(int((t - r).total_seconds() % 100000))'");
  // Year 2025, month 1 and day 5 join without padding to 202515; the counter follows directly.
  EXPECT_EQ(content.supportTicket, "202515" + seconds);
  EXPECT_EQ(content.emailSubject, "Scribora - #" + content.supportTicket);
  const auto& device = scoped_.environment().deviceInfo();
  EXPECT_EQ(content.emailBody,
            "\n\n\nv" + device.app.build + " " + device.model + "/" + device.operatingSystem);
}

TEST_F(SupportEmailContentTest, AttachmentsBelowTheLimitThenInfo) {
  fs::create_directories(home_.path() / "folder");
  // The files sit on both sides of the limit: 511999 bytes pass and 512000 are refused. The
  // missing file and the folder are skipped without stopping the loop, so the empty file after
  // them is still reached.
  const SupportEmailContent content(
      scoped_.environment(),
      {file("small.log", 511999), file("big.log", 512000), home_.path() / "missing.log",
       home_.path() / "folder", file("empty.log", 0)},
      "Scribora");
  // The three are small.log, empty.log and the info entry, which comes last.
  ASSERT_EQ(content.attachments.size(), 3u);
  EXPECT_EQ(content.attachments[0].filename, "small.log");
  EXPECT_EQ(content.attachments[0].data.size(), 511999u);
  EXPECT_EQ(content.attachments[0].mimetype, "application/octet-stream");
  EXPECT_EQ(content.attachments[1].filename, "empty.log");
  const auto& info = content.attachments.back();
  EXPECT_EQ(info.filename, "info");
  EXPECT_EQ(info.mimetype, "text/plain");
  const std::string& identifier = scoped_.environment().deviceInfo().identifier;
  EXPECT_EQ(std::string(info.data.begin(), info.data.end()), identifier);
  EXPECT_FALSE(SupportEmailContent::Attachment::make("a", std::vector<uint8_t>(512000), "x"));
  EXPECT_TRUE(SupportEmailContent::Attachment::make("a", std::vector<uint8_t>(511999), "x"));
}

TEST_F(SupportEmailContentTest, MailtoLinkDecodesToTheTrimmedTexts) {
  const SupportEmailContent content(scoped_.environment(), {}, "Scribora Keyboard");
  EXPECT_FALSE(content.mailtoLinkWithAddress("not an address"));
  EXPECT_FALSE(content.mailtoLinkWithAddress(""));
  const auto link = content.mailtoLinkWithAddress("support@example.org");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->rfind("mailto:support@example.org?subject=", 0), 0u);
  // The number sign has to appear as %23, since a bare one would end the query and start a
  // fragment.
  EXPECT_NE(link->find("Scribora%20Keyboard%20-%20%23"), std::string::npos) << *link;
  // Percent-encoding leaves no single quote in the link, so the shell passes it as one argument.
  // JSON output keeps line feeds inside the body readable as data.
  const std::string decoded = commandOutput(
      "/usr/bin/python3 -c 'import sys, urllib.parse, json; q = "
      "urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query); "
      "print(json.dumps([q[\"subject\"][0], q[\"body\"][0]]))' '" +
      *link + "'");
  const nlohmann::json texts = nlohmann::json::parse(decoded);
  EXPECT_EQ(texts[0], content.emailSubject);
  EXPECT_EQ(texts[1], content.emailBody.substr(3));  // the leading line feeds are trimmed
}

}  // namespace
}  // namespace sharedappkit
