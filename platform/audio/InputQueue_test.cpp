/*
 * Drives an input queue in virtual time with a WAV file as its device and compares the buffers and
 * levels it hands over with sox's measurements of the same file. The first test follows one queue
 * from creation through metering, enqueueing, start and stop, with the callback giving each buffer
 * back so that capture can go on. The second checks how absent devices and unknown source texts
 * are reported.
 */
#include "platform/audio/InputQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/Command.h"

namespace platform::audio {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const char* name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

// Mono float32 makes a frame 4 bytes, which the buffer sizes below rely on.
const PcmFormat recording{16000, 1, CommonFormat::float32, false};

// RMS and peak of a slice from what `sox … stat` prints: the peak is the
// larger of the maximum and the (negated) minimum amplitude.
std::pair<double, double> soxSlice(const fs::path& file, double start, double length) {
  // The stat effect prints to stderr, so the command folds that into the output being searched.
  // The labels must match sox's column padding exactly, and one that isn't found gives -1.
  std::ostringstream command;
  command << "sox '" << file.string() << "' -n trim " << start << " " << length << " stat 2>&1";
  const auto out = files::testing::commandOutput(command.str());
  auto value = [&](const std::string& label) {
    const size_t at = out.find(label);
    return at == std::string::npos ? -1.0 : std::stod(out.substr(out.find(':', at) + 1));
  };
  return {value("RMS     amplitude"),
          std::max(value("Maximum amplitude"), -value("Minimum amplitude"))};
}

class InputQueueTest : public dispatch::testing::VirtualTimeTest {};

TEST_F(InputQueueTest, WholeBuffersInOrderWithTheLevelOfTheLatestSlice) {
  const fs::path file = fixture("phrase-16k-f32.wav");
  std::vector<std::pair<double, LevelMeterState>> seen;
  std::vector<uint32_t> sizes;
  // Starts nonzero so that the check for 0 shows that creation wrote the status.
  AudioStatus status = 1;
  auto queue = InputQueue::create(
      recording,
      [&](InputQueue& q, std::shared_ptr<InputQueueBuffer> buffer) {
        sizes.push_back(buffer->audioDataByteSize);
        std::vector<LevelMeterState> levels;
        EXPECT_EQ(q.currentLevelMeter(levels), 0);
        // The virtual time of delivery is when the buffer's last frame is due, so it also marks
        // the end of the slice just metered.
        seen.emplace_back(now(), levels.at(0));
        // Without this the three buffers would run out after 0.6 s.
        q.enqueueBuffer(buffer);
      },
      makeWavFileSource(file), &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(queue);
  std::vector<LevelMeterState> none;
  EXPECT_NE(queue->currentLevelMeter(none), 0) << "metering is off";
  ASSERT_EQ(queue->setLevelMetering(true), 0);
  int changes = 0;
  queue->setRunningListener([&](InputQueue&) { ++changes; });
  // 12800 bytes are 3200 frames, or 0.2 s at 16 kHz, so the 3 s advanced below fill exactly 15
  // buffers.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(queue->enqueueBuffer(queue->allocateBuffer(12800)), 0);
  ASSERT_EQ(queue->start(), 0);
  EXPECT_TRUE(queue->isRunning());
  advance(3.0);
  ASSERT_EQ(sizes.size(), 15u);
  for (uint32_t size : sizes) EXPECT_EQ(size, 12800u);
  for (const auto& [at, level] : seen) {
    SCOPED_TRACE(at);
    // The level covers the 20 ms before delivery: for the first buffer, at 0.2 s, sox measures
    // from 0.18 s to 0.2 s.
    const auto [rms, peak] = soxSlice(file, at - 0.02, 0.02);
    EXPECT_NEAR(level.averagePower, rms, 1e-3);
    EXPECT_NEAR(level.peakPower, peak, 1e-3);
  }
  EXPECT_EQ(queue->stop(), 0);
  EXPECT_FALSE(queue->isRunning());
  // One change for the start and one for the stop.
  EXPECT_EQ(changes, 2);
  advance(1.0);
  EXPECT_EQ(sizes.size(), 15u) << "nothing after the stop";
  // A buffer that is not the queue's, or one enqueued twice.
  EXPECT_NE(queue->enqueueBuffer(std::make_shared<InputQueueBuffer>()), 0);
  auto buffer = queue->allocateBuffer(100);
  EXPECT_EQ(queue->enqueueBuffer(buffer), 0);
  EXPECT_EQ(queue->enqueueBuffer(buffer), -66666);
}

TEST_F(InputQueueTest, DevicesThatAreNotThere) {
  AudioStatus status = 0;
  // A source is made even for a file that doesn't exist; the failure comes when the queue is
  // created. The callback can be null because no queue results to call it.
  EXPECT_FALSE(
      InputQueue::create(recording, nullptr, makeWavFileSource(fixture("none.wav")), &status));
  EXPECT_EQ(status, audiostatus::deviceMissing);
  EXPECT_FALSE(InputQueue::create(recording, nullptr, makeCaptureSource("alsa:stilora_no_such_pcm"),
                                  &status));
  EXPECT_EQ(status, audiostatus::deviceMissing);
  EXPECT_EQ(makeCaptureSource("pulse"), nullptr);
  EXPECT_NE(makeCaptureSource("wav:/tmp/x.wav"), nullptr);
}

}  // namespace
}  // namespace platform::audio
