/*
 * Tests image decoding first on files alone and then through real downloads from a local server.
 * Helpers make PNG bytes in memory and a JPEG with the cjpeg command, and both levels try the same
 * kinds of input: good images, wrong bytes, too large dimensions and too large a file. Download
 * outcomes are collected by a recorder, and an empty block run on the client's serial queue
 * flushes late reports before the entries are counted.
 */
#include "SharedAppKit/Environment/ImageDownload.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Needs at least one pixel, because it sets the one at 0, 0 before encoding.
std::vector<uint8_t> png(uint32_t width, uint32_t height) {
  platform::ui::Image image(width, height);
  image.setPixel(0, 0, 1, 0, 0, 1);
  return image.pngData().resolve();
}

// A JPEG as the Debian tool writes it, from a plain PPM of red pixels.
fs::path jpegFile(const fs::path& folder, int width, int height) {
  const fs::path ppm = folder / "red.ppm";
  std::ofstream out(ppm, std::ios::binary);
  // A binary PPM is this short header followed by three bytes per pixel, so 8 by 6 gives 8 * 6 * 3
  // = 144 bytes.
  out << "P6\n" << width << " " << height << "\n255\n";
  for (int i = 0; i < width * height; ++i) out << '\xff' << '\0' << '\0';
  // Closed so that the buffered pixels are written out before cjpeg reads them.
  out.close();
  const fs::path jpeg = folder / "red.jpg";
  const auto made = platform::files::testing::runCommand(
      "cjpeg -quality 90 -outfile '" + jpeg.string() + "' '" + ppm.string() + "'");
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a path.
  EXPECT_EQ(made.status, 0);
  return jpeg;
}

// The files the image download hands to its decoding step: what is an
// image within the limits decodes, everything else gives no image.
TEST(DecodeDownloadedImage, ImagesWithinTheLimitsOnly) {
  platform::files::testing::TemporaryHome home;
  struct Case {
    std::string label;
    fs::path file;
    std::optional<std::pair<uint32_t, uint32_t>> size;
  };
  write(home.path() / "small.png", png(4, 3));
  write(home.path() / "widest.png", png(8192, 1));
  write(home.path() / "too-wide.png", png(8193, 1));
  write(home.path() / "too-tall.png", png(1, 8193));
  write(home.path() / "garbage.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  write(home.path() / "empty.png", {});
  // One byte past 20 MB, a valid image at its start: refused before reading.
  write(home.path() / "huge.png", png(2, 2));
  fs::resize_file(home.path() / "huge.png", 20 * 1024 * 1024 + 1);
  // Both sides of the limit are covered: 8192 by 1 decodes, while 8193 by 1 and 1 by 8193 do not.
  // The oversized file of 20971521 bytes starts with a 2 by 2 image, so its dimensions cannot be
  // the reason it is refused.
  const std::vector<Case> cases = {
      {"png", home.path() / "small.png", std::pair{4u, 3u}},
      {"jpeg", jpegFile(home.path(), 8, 6), std::pair{8u, 6u}},
      {"widest", home.path() / "widest.png", std::pair{8192u, 1u}},
      {"too wide", home.path() / "too-wide.png", std::nullopt},
      {"too tall", home.path() / "too-tall.png", std::nullopt},
      {"garbage", home.path() / "garbage.png", std::nullopt},
      {"empty", home.path() / "empty.png", std::nullopt},
      {"oversized file", home.path() / "huge.png", std::nullopt},
      {"missing", home.path() / "missing.png", std::nullopt},
  };
  for (const Case& c : cases) {
    auto image = decodeDownloadedImage(c.file);
    // ASSERT keeps a wrongly decoded image from reaching the size checks, which read c.size.
    ASSERT_EQ(image != nullptr, c.size.has_value()) << c.label;
    if (image) {
      EXPECT_EQ(image->pixelWidth(), c.size->first) << c.label;
      EXPECT_EQ(image->pixelHeight(), c.size->second) << c.label;
    }
  }
}

std::string text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Over real HTTP on 127.0.0.1, with the client reporting on a queue of the
// test's own.
class ImageDownloadTest : public ::testing::Test {
 protected:
  using Result = foundationkit::HttpDownloadClientTask::Result;
  struct Outcome {
    bool success = false;
    std::shared_ptr<platform::ui::Image> image;
  };

  void SetUp() override {
    // The session is first asked for on the test's own queue, the same queue on which the outcomes
    // are expected below.
    queue->sync([&] { client->session(); });
  }

  platform::files::testing::TemporaryHome home;
  platform::net::testing::LocalServer server;
  std::shared_ptr<platform::dispatch::SerialQueue> queue =
      std::make_shared<platform::dispatch::SerialQueue>("test.images");
  std::shared_ptr<foundationkit::HttpDownloadClient> client =
      std::make_shared<foundationkit::HttpDownloadClient>(std::nullopt,
                                                          foundationkit::TranslationApp::stilora,
                                                          foundationkit::testing::testDeviceInfo());
};

TEST_F(ImageDownloadTest, CompletesOnceWithAnImageOnlyForImagesWithinTheLimits) {
  server.serveFile("small.png", text(png(4, 3)));
  server.serveFile("photo.jpg", contents(jpegFile(home.path(), 8, 6)));
  server.serveFile("garbage.png", "<html>not an image</html>");
  server.serveFile("wide.png", text(png(8193, 1)));
  server.serveGeneratedFile("huge.png", 20 * 1024 * 1024 + 1);
  // Starting and stopping a second server gives a URL whose port is closed, for the case where no
  // connection is made.
  platform::net::testing::LocalServer closed;
  const std::string closedUrl = closed.url("/files/small.png");
  closed.stop();

  struct Case {
    std::string label;
    std::string url;
    bool success;
    std::optional<std::pair<uint32_t, uint32_t>> size;
  };
  // The success flag tells of the download alone: garbage.png arrives in full and counts as a
  // success, yet its decoding gives no image. The 404 and the closed port fail, so nothing is
  // decoded for them.
  const std::vector<Case> cases = {
      {"png", server.url("/files/small.png"), true, std::pair{4u, 3u}},
      {"jpeg", server.url("/files/photo.jpg"), true, std::pair{8u, 6u}},
      {"garbage", server.url("/files/garbage.png"), true, std::nullopt},
      {"oversized dimensions", server.url("/files/wide.png"), true, std::nullopt},
      {"oversized file", server.url("/files/huge.png"), true, std::nullopt},
      {"404", server.url("/files/missing.png"), false, std::nullopt},
      {"closed port", closedUrl, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that waiting for one entry does not count an outcome of the case
    // before.
    platform::net::testing::Recorder<Outcome> outcomes;
    auto task = downloadImage(*client, c.url, [&](const Result& result, auto image) {
      outcomes.record({std::holds_alternative<Result::Success>(result.value), std::move(image)});
    });
    ASSERT_TRUE(task) << c.label;
    ASSERT_TRUE(outcomes.waitForCount(1)) << c.label;
    // Whatever else the client had to report has been reported by now.
    queue->sync([] {});
    const auto entries = outcomes.entries();
    ASSERT_EQ(entries.size(), 1u) << c.label;
    // The completion ran on the client's queue, with no hop to another one.
    EXPECT_EQ(entries[0].queue, queue.get()) << c.label;
    EXPECT_EQ(entries[0].value.success, c.success) << c.label;
    ASSERT_EQ(entries[0].value.image != nullptr, c.size.has_value()) << c.label;
    if (c.size) {
      EXPECT_EQ(entries[0].value.image->pixelWidth(), c.size->first) << c.label;
      EXPECT_EQ(entries[0].value.image->pixelHeight(), c.size->second) << c.label;
    }
  }
}

TEST_F(ImageDownloadTest, ACancelledDownloadCompletesOnceWithoutAnImage) {
  platform::net::testing::FileRoute paused;
  // Stops the server part way through the 65536-byte file, so the download cannot finish before
  // the cancel.
  paused.pauseAfter = 100;
  server.serveGeneratedFile("slow.png", 64 * 1024, paused);
  platform::net::testing::Recorder<Outcome> outcomes;
  auto task =
      downloadImage(*client, server.url("/files/slow.png"), [&](const Result& result, auto image) {
        outcomes.record({std::holds_alternative<Result::Success>(result.value), std::move(image)});
      });
  // Without this wait the cancel could come before the transfer had begun.
  ASSERT_TRUE(server.waitFor([&] { return server.filePausesEntered() >= 1; }));
  task->cancel(/*canResume=*/true);
  ASSERT_TRUE(outcomes.waitForCount(1));
  // Lets the server go on, so that a second report, if one were made, could still reach the
  // recorder before the entries are counted.
  server.releaseFilePauses();
  queue->sync([] {});
  const auto entries = outcomes.entries();
  ASSERT_EQ(entries.size(), 1u);
  // Cancelled, or failed when the cancel came before the server named the
  // file's version: either way no success and no image.
  EXPECT_FALSE(entries[0].value.success);
  EXPECT_EQ(entries[0].value.image, nullptr);
}

}  // namespace
}  // namespace sharedappkit
