// stilora-tts: speaks a text the way the keyboard does, from the shell.
//
//   stilora-tts voices
//   stilora-tts speak [--dialect TAG] [--online] [--rate R] [--volume V] [--out FILE.wav] TEXT
//
// Device voices come from eSpeak NG; --online asks the speech service of
// the configuration (api.secureHost, net.caFile) and caches its answers.
// Each callback is printed as a line.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"
#include "SpeechKit/TextToSpeech/SpeechSynthesizer.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"
#include "platform/speech/EspeakSynthesizer.h"
#include "platform/speech/VoiceCatalogue.h"

namespace {

using translationkit::Voice;

// The 2 becomes the exit status, which keeps a wrong command line apart from the 1 that speak
// returns for a missing voice or a wait that ran out.
int usage() {
  std::fprintf(stderr,
               "usage: stilora-tts voices\n"
               "       stilora-tts speak [--dialect TAG] [--online] [--rate R] [--volume V] "
               "[--out FILE.wav] TEXT\n");
  return 2;
}

// The identifier is derived from a constant namespace and a constant name, so it is the same on
// every run and nothing has to be stored to keep it stable.
foundationkit::DeviceInfo deviceInfo() {
  const auto bundle = platform::files::Bundle::main();
  auto device = std::make_shared<foundationkit::LinuxDevice>(
      foundationkit::Uuid::nameBased(foundationkit::Uuid{}, "com.quorvex"));
  return foundationkit::DeviceInfo(foundationkit::ApplicationInfo(bundle),
                                   foundationkit::UserDefaults::standard(), device);
}

int voices() {
  for (const auto& voice : platform::speech::VoiceCatalogue::current().speechVoices()) {
    // The empty case is tested first because the second test dereferences the optional.
    const char* gender = !voice.gender                                          ? "-"
                         : *voice.gender == platform::speech::VoiceGender::male ? "male"
                                                                                : "female";
    std::printf("%s\t%s\t%s\t%s\t%s\n", voice.language.c_str(), voice.name.c_str(), gender,
                voice.installed ? "installed" : "missing", voice.identifier.c_str());
  }
  return 0;
}

// Gives the domain and the code only, on one line, so that each callback can put it at the end of
// its own line; no error reads "none".
std::string describe(const std::optional<platform::Error>& error) {
  if (!error) return "none";
  return error->domain() + " " + std::to_string(error->code());
}

// Parses the arguments, picks a voice, sets up the environment, then waits in the run loop for
// playback to finish. A playback that finishes with an error still returns 0; the error shows in
// the printed line.
int speak(int argc, char** argv) {
  std::string dialectText = "en-US", text;
  std::optional<std::string> out;
  std::optional<double> rate, volume;
  bool online = false;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    // A flag that needs a value but stands last matches none of the value branches and, as it
    // starts with "--", not the text branch either, so "speak --rate" ends in the usage text.
    const bool hasValue = i + 1 < argc;
    if (flag == "--online") {
      online = true;
    } else if (flag == "--dialect" && hasValue) {
      dialectText = argv[++i];
    } else if (flag == "--out" && hasValue) {
      out = argv[++i];
    } else if (flag == "--rate" && hasValue) {
      rate = std::stod(argv[++i]);
    } else if (flag == "--volume" && hasValue) {
      volume = std::stod(argv[++i]);
    } else if (text.empty() && !flag.starts_with("--")) {
      // Only the first bare word is taken: "speak hello world" reaches the usage branch at
      // "world", so a longer text has to be quoted.
      text = flag;
    } else {
      return usage();
    }
  }
  const auto key = translationkit::fromString<translationkit::DialectKey>(dialectText);
  // The key is checked before the table lookup below dereferences it.
  if (!key || text.empty()) return usage();
  const auto& dialect = translationkit::Dialect::dialects().at(*key);
  std::optional<Voice> voice;
  // The first voice of the wanted source wins, so the order in the dialect table decides. The list
  // is a temporary that ends with the loop, hence the copy into voice.
  for (const Voice& candidate : dialect.voices().value_or(std::vector<Voice>{}))
    if (candidate.provider.source() == (online ? Voice::Source::online : Voice::Source::offline)) {
      voice = candidate;
      break;
    }
  if (!voice) {
    std::fprintf(stderr, "stilora-tts: %s has no %s voice\n", dialectText.c_str(),
                 online ? "online" : "device");
    return 1;
  }

  const auto info = deviceInfo();
  // Has to stay ahead of the calls to current() and onlineSpeechConfiguration() below.
  sharedappkit::Environment::initCurrentEnvironment(info);
  std::shared_ptr<platform::audio::AudioOutput> output =
      out ? std::make_shared<platform::audio::WavFileOutput>(*out)
          : speechkit::configuredSpeechOutput();
  speechkit::SpeechSynthesizer synthesizer(
      sharedappkit::Environment::current()->translationApp(), info,
      sharedappkit::Environment::onlineSpeechConfiguration(),
      speechkit::SpeechSynthesizer::Devices{
          // The lambda holds its own share of the output, so the eSpeak synthesizer it makes plays
          // into the same device or file as the rest.
          output, [output] { return platform::speech::EspeakSynthesizer::make(output); }});
  bool finished = false;
  // A missing rate becomes 0.5 here, while a missing volume is passed on empty.
  synthesizer.speak(
      speechkit::Utterance(text, *voice, *key, rate.value_or(0.5), volume),
      [](bool cached, std::optional<platform::Error> error) {
        std::printf("download-finished cached=%s error=%s\n", cached ? "true" : "false",
                    describe(error).c_str());
      },
      [](std::optional<double> duration) {
        if (duration)
          std::printf("playback-started duration=%.3f\n", *duration);
        else
          std::printf("playback-started duration=none\n");
      },
      [&finished](std::optional<platform::Error> error) {
        std::printf("playback-finished error=%s\n", describe(error).c_str());
        // Only this callback ends the wait below; the other three just print.
        finished = true;
      },
      [](platform::speech::SpeechRange range) {
        std::printf("range %zu %zu\n", range.location, range.length);
      });
  if (!platform::dispatch::RunLoop::main().runUntil([&] { return finished; }, 3600)) return 1;
  // The output closes its file once the synthesizer lets go of it.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Read after the argc check, as argv[1] exists only from two arguments up.
  const std::string command = argv[1];
  if (command == "voices") return voices();
  if (command == "speak") return speak(argc, argv);
  return usage();
}
