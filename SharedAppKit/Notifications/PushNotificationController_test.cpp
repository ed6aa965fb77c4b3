/*
 * Runs the controller against temporary settings and, for the posting test, a local TLS server
 * that records what it receives. The endpoint is remembered for the whole process, so the fixture
 * forgets it before and after each test. Within a test the configuration must be in place before
 * the controller is built, because the constructor reads the endpoint. The server's error answer
 * and the configuration without a host show that sending neither reports failures nor loses the
 * token.
 */
#include "SharedAppKit/Notifications/PushNotificationController.h"

#include <gtest/gtest.h>

#include <mutex>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

namespace sharedappkit {
namespace {

using foundationkit::LocalSettingsKey;
using platform::net::testing::LocalServer;
using platform::net::testing::ReceivedRequest;

class PushNotificationTest : public ::testing::Test {
 protected:
  // Without this, a URL remembered from an earlier test would hide the configuration that the test
  // sets.
  void SetUp() override { testing::resetPushTokenEndpoint(); }
  void TearDown() override { testing::resetPushTokenEndpoint(); }

  // Declared first, so the home exists before the environment is made and outlives it.
  platform::files::testing::TemporaryHome home_;
  testing::ScopedTestEnvironment scoped_;
};

TEST_F(PushNotificationTest, TheSwitchAndTheTokenText) {
  PushNotificationController controller(scoped_.pointer());
  auto& local = scoped_.environment().settings().local();
  local.removeObject(LocalSettingsKey::pushNotifications);  // start-up registers it on
  EXPECT_FALSE(controller.pushNotificationsEnabled());
  // Stores an integer where a Boolean is expected; even 1 must not read as on.
  scoped_.environment().settings().local().saveObject(foundationkit::DefaultsValue(int64_t{1}),
                                                      LocalSettingsKey::pushNotifications);
  EXPECT_FALSE(controller.pushNotificationsEnabled());  // not a Boolean
  controller.setPushNotificationsEnabled(true);
  EXPECT_TRUE(controller.pushNotificationsEnabled());
  controller.setPushNotificationsEnabled(false);
  EXPECT_FALSE(controller.pushNotificationsEnabled());

  // Covers a leading zero, the largest byte and a zero byte, which must not end the text early.
  const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
  EXPECT_EQ(PushNotificationController::extractPushToken(bytes), "0aff00");
  EXPECT_EQ(PushNotificationController::extractPushToken({}), "");
}

TEST_F(PushNotificationTest, PostsTheTokenToTheEndpointOverTls) {
  const auto certificates = platform::net::testing::TestCertificates::create(home_.path() / "tls");
  LocalServer server({.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)});
  std::mutex mutex;
  std::vector<ReceivedRequest> received;
  // The handler does not run in step with the test body, so both take the mutex before touching
  // the list. Answering 500 shows that a refusal has no effect on the sender.
  server.handle("/v3/push/tokens", [&](const ReceivedRequest& request) {
    std::lock_guard lock(mutex);
    received.push_back(request);
    return platform::net::testing::ScriptedResponse{500, "refused"};
  });
  // Must precede the controller, and needs the server first, because the port is known only once
  // it is running.
  foundationkit::testing::ScopedConfiguration configuration(
      home_.path() / "config",
      {{"api", {{"secureHost", "127.0.0.1:" + std::to_string(server.port())}}}});
  // The session has to accept the certificate made for this test, hence its own authority file.
  platform::net::SessionConfiguration trusting;
  trusting.caFile = certificates.caFile;
  auto session = std::make_shared<foundationkit::HttpSession>(
      trusting, true, scoped_.environment().translationApp(), scoped_.environment().deviceInfo());
  PushNotificationController controller(scoped_.pointer(), session);

  const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
  controller.sendPushToken(bytes);
  controller.sendPushToken({});
  // Sending returns before the answers arrive, so the test waits for both before it looks at the
  // requests.
  ASSERT_TRUE(server.waitFor([&] { return server.answeredCount() >= 2; }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(received.size(), 2u);
  // The two posts race each other; the one with a token first.
  if (received[0].body.find("0aff00") == std::string::npos) std::swap(received[0], received[1]);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/v3/push/tokens");
  EXPECT_EQ(received[0].header("GUDID"), scoped_.environment().deviceInfo().identifier);
  // An independent parser reads the body and prints it in a fixed form, so spacing in the sent
  // JSON does not matter. The single quotes of the shell hold because the expected body contains
  // none.
  const std::string parsed = platform::files::testing::commandOutput(
      "printf '%s' '" + received[0].body +
      "' | /usr/bin/python3 -c 'import sys, json; "
      "print(json.dumps(json.load(sys.stdin), sort_keys=True))'");
  EXPECT_EQ(parsed, R"({"token": "0aff00"})");
  EXPECT_EQ(nlohmann::json::parse(received[1].body), (nlohmann::json{{"token", ""}}));
  // The calls were made in order, so the empty token is the last one, whichever post arrived
  // first. It is a present but empty text, not a missing value.
  EXPECT_EQ(PushNotificationController::lastDeviceToken(), "");
}

TEST_F(PushNotificationTest, FailuresChangeNothingAndTheTokenIsKept) {
  // No secure host: nothing can be sent, the token is still kept.
  foundationkit::testing::ScopedConfiguration configuration(home_.path() / "config",
                                                            {{"api", {{"secureHost", ""}}}});
  PushNotificationController controller(scoped_.pointer());
  const uint8_t bytes[] = {0xAB, 0xCD};
  controller.sendPushToken(bytes);
  EXPECT_EQ(PushNotificationController::lastDeviceToken(), "abcd");
}

}  // namespace
}  // namespace sharedappkit
