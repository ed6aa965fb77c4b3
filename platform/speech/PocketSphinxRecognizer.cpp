#include "platform/speech/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio/AudioConverter.h"
#include "platform/dispatch/SerialQueue.h"

#ifndef STILORA_POCKETSPHINX_MODELDIR
#define STILORA_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace platform::speech {

namespace fs = std::filesystem;
using audio::PcmBuffer;
using audio::PcmFormat;

PocketSphinxModel PocketSphinxModel::packageDefaults() {
  const fs::path folder = fs::path(STILORA_POCKETSPHINX_MODELDIR) / "en-us";
  return {folder / "en-us", folder / "cmudict-en-us.dict", folder / "en-us.lm.bin", std::nullopt};
}

bool PocketSphinxModel::isInstalled() const {
  std::error_code error;
  return fs::is_directory(acousticModel, error) && fs::is_regular_file(dictionary, error) &&
         fs::is_regular_file(languageModel, error);
}

namespace {

constexpr std::string_view kLocale = "en-US";
constexpr const char* kGrammarSearch = "grammar";

// The library writes its log to standard error unless told otherwise, even
// before a decoder has read its "-logfn".
void silenceLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Words of the dictionary carry their pronunciation variant as "(2)";
// fillers and silences are no words.
std::optional<std::string> spokenWord(const char* word) {
  if (!word) return std::nullopt;
  std::string text(word);
  if (text.empty() || text[0] == '<' || text[0] == '[' || text == "(NULL)") return std::nullopt;
  if (text.back() == ')') {
    if (auto open = text.rfind('('); open != std::string::npos && open > 0) text.resize(open);
  }
  return text;
}

}  // namespace

// The decoder and the two queues, shared by the system, its recognizers and
// their tasks so that none outlives what it uses.
struct PocketSphinxRecognizers::Engine {
  explicit Engine(PocketSphinxModel model) : model(std::move(model)) {}
  ~Engine() {
    if (decoder) ps_free(decoder);
  }

  // Made on first use; the error of a model that cannot be loaded.
  std::optional<Error> load() {
    std::lock_guard lock(mutex);
    if (decoder) return std::nullopt;
    silenceLibraryLog();
    const std::string hmm = model.acousticModel.string();
    const std::string dict = model.dictionary.string();
    const std::string lm = model.languageModel.string();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict",
                                   dict.c_str(), "-lm", lm.c_str(), "-logfn", "/dev/null", nullptr);
    if (!config)
      return recognizerError(static_cast<int64_t>(RecognizerErrorCode::modelUnavailable),
                             "The recognition model's settings were refused.");
    ps_decoder_t* made = ps_init(config);
    cmd_ln_free_r(config);
    if (!made)
      return recognizerError(static_cast<int64_t>(RecognizerErrorCode::modelUnavailable),
                             "The recognition model could not be loaded.");
    if (model.grammar) {
      const std::string grammar = model.grammar->string();
      if (ps_set_jsgf_file(made, kGrammarSearch, grammar.c_str()) < 0 ||
          ps_set_search(made, kGrammarSearch) < 0) {
        ps_free(made);
        return recognizerError(static_cast<int64_t>(RecognizerErrorCode::modelUnavailable),
                               "The recognition grammar could not be loaded.");
      }
    }
    decoder = made;
    if (const cmn_t* cmn = ps_get_feat(made)->cmn_struct) {
      initialMeans.assign(cmn->cmn_mean, cmn->cmn_mean + cmn->veclen);
      initialSums.assign(cmn->sum, cmn->sum + cmn->veclen);
      initialFrames = cmn->nframe;
    }
    return std::nullopt;
  }

  // Each utterance starts from the model's initial cepstral means, as a
  // fresh decoder would: the same sound gives the same words whatever was
  // recognised before.
  void resetNormalization() {
    cmn_t* cmn = ps_get_feat(decoder)->cmn_struct;
    if (!cmn || initialMeans.size() != static_cast<size_t>(cmn->veclen)) return;
    std::copy(initialMeans.begin(), initialMeans.end(), cmn->cmn_mean);
    std::copy(initialSums.begin(), initialSums.end(), cmn->sum);
    cmn->nframe = initialFrames;
  }

  const PocketSphinxModel model;
  std::mutex mutex;
  ps_decoder_t* decoder = nullptr;
  // The live normalisation as the model starts it.
  std::vector<mfcc_t> initialMeans;
  std::vector<mfcc_t> initialSums;
  int32 initialFrames = 0;
  // Decoding, in the order of the calls.
  dispatch::SerialQueue worker{"platform.speech.pocketsphinx"};
  // The handlers: the recognizer's own queue.
  dispatch::SerialQueue handlers{"platform.speech.recognizer"};
  // The task whose utterance is open; touched on `worker` only.
  const void* utteranceOwner = nullptr;
};

namespace {

using Engine = PocketSphinxRecognizers::Engine;

class PocketSphinxTask final : public RecognitionTask,
                               public RecognitionRequest::Sink,
                               public std::enable_shared_from_this<PocketSphinxTask> {
 public:
  PocketSphinxTask(std::shared_ptr<Engine> engine, bool partials, RecognitionResultHandler handler)
      : engine_(std::move(engine)), partials_(partials), handler_(std::move(handler)) {}

  // Queues the start of the utterance; audio queues behind it.
  void begin() {
    engine_->worker.async([self = shared_from_this()] { self->startUtterance(); });
  }

  std::optional<Error> error() const override { return std::nullopt; }

  void finish() override { end(true); }

  void cancel() override {
    cancelled_.store(true);
    end(false);
  }

  void requestAppended(std::shared_ptr<const PcmBuffer> buffer) override {
    if (ending_.load()) return;
    engine_->worker.async(
        [self = shared_from_this(), buffer = std::move(buffer)] { self->decode(*buffer); });
  }

  void requestEnded() override { end(true); }

 private:
  void end(bool report) {
    if (ending_.exchange(true)) return;
    engine_->worker.async([self = shared_from_this(), report] { self->endUtterance(report); });
  }

  bool ownsUtterance() const { return engine_->utteranceOwner == this; }

  void startUtterance() {
    if (cancelled_.load()) return;
    ps_decoder_t* decoder = engine_->decoder;
    // An utterance left open by a task nobody ended goes first.
    if (engine_->utteranceOwner) ps_end_utt(decoder);
    engine_->utteranceOwner = nullptr;
    engine_->resetNormalization();
    if (ps_start_utt(decoder) < 0) {
      fail(RecognizerErrorCode::decodingFailed, "The decoder could not start an utterance.");
      return;
    }
    engine_->utteranceOwner = this;
  }

  void decode(const PcmBuffer& buffer) {
    if (!ownsUtterance() || cancelled_.load()) return;
    const PcmFormat target = PcmFormat::pcm16k();
    // Audio in the decoder's own format goes in as it is.
    if (buffer.format() == target) {
      process(buffer.int16ChannelData()[0], buffer.frameLength());
      return;
    }
    if (!converter_ || converter_->inputFormat() != buffer.format()) {
      if (converter_) flushConverter();
      converter_ = audio::AudioConverter::make(buffer.format(), target);
      if (!converter_) {
        fail(RecognizerErrorCode::unsupportedAudio, "The audio format cannot be recognised.");
        return;
      }
    }
    convert(&buffer, false);
  }

  // Runs the converter over one buffer (or to its end) and decodes all it
  // gives.
  void convert(const PcmBuffer* input, bool endOfStream) {
    const PcmFormat target = PcmFormat::pcm16k();
    const double ratio = target.sampleRate / converter_->inputFormat().sampleRate;
    const uint32_t frames = input ? input->frameLength() : 0;
    auto output = PcmBuffer::make(target, static_cast<uint32_t>(frames * ratio) + 4096);
    bool handed = false;
    for (;;) {
      const audio::ConverterOutputStatus status = converter_->convert(
          *output, [&](uint32_t, audio::ConverterInputStatus& inputStatus) -> const PcmBuffer* {
            if (input && !handed) {
              handed = true;
              inputStatus = audio::ConverterInputStatus::haveData;
              return input;
            }
            inputStatus = endOfStream ? audio::ConverterInputStatus::endOfStream
                                      : audio::ConverterInputStatus::noDataNow;
            return nullptr;
          });
      process(output->int16ChannelData()[0], output->frameLength());
      if (status != audio::ConverterOutputStatus::haveData) break;
    }
  }

  void flushConverter() {
    if (converter_) convert(nullptr, true);
    converter_.reset();
  }

  // The decoder adapts its normalisation at the end of each block it is
  // given, so blocks of one size make the words independent of how the
  // caller cut the sound into buffers (the package's program reads 2048
  // samples at a time).
  void process(const int16_t* samples, uint32_t count) {
    staged_.insert(staged_.end(), samples, samples + count);
    size_t used = 0;
    while (staged_.size() - used >= kBlock && ownsUtterance()) {
      decodeBlock(staged_.data() + used, kBlock);
      used += kBlock;
    }
    staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(used));
  }

  void processRest() {
    if (!staged_.empty() && ownsUtterance())
      decodeBlock(staged_.data(), static_cast<uint32_t>(staged_.size()));
    staged_.clear();
  }

  void decodeBlock(const int16_t* samples, uint32_t count) {
    ps_decoder_t* decoder = engine_->decoder;
    if (ps_process_raw(decoder, samples, count, FALSE, FALSE) < 0) {
      fail(RecognizerErrorCode::decodingFailed, "The decoder refused the audio.");
      return;
    }
    // A pause after speech ends one utterance and starts the next: long
    // dictation is searched in short pieces, as the package's own program
    // does it, and the pieces' words are joined.
    const bool inSpeech = ps_get_in_speech(decoder) != 0;
    if (inSpeech) heardSpeech_ = true;
    if (!inSpeech && heardSpeech_) {
      ps_end_utt(decoder);
      collectUtterance();
      heardSpeech_ = false;
      if (ps_start_utt(decoder) < 0) {
        engine_->utteranceOwner = nullptr;
        fail(RecognizerErrorCode::decodingFailed, "The decoder could not start an utterance.");
        return;
      }
    }
    if (!partials_) return;
    const char* hypothesis = ps_get_hyp(decoder, nullptr);
    std::string text = joined(hypothesis ? hypothesis : "");
    if (text.empty() || text == lastHypothesis_) return;
    lastHypothesis_ = text;
    RecognitionResult result;
    result.bestTranscription.formattedString = std::move(text);
    deliver(std::move(result), std::nullopt);
  }

  // The ended utterance's words and their posteriors join the result.
  void collectUtterance() {
    ps_decoder_t* decoder = engine_->decoder;
    const char* hypothesis = ps_get_hyp(decoder, nullptr);
    const std::string text = hypothesis ? hypothesis : "";
    if (text.empty()) return;
    collected_.formattedString = joined(text);
    logmath_t* logmath = ps_get_logmath(decoder);
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
      std::optional<std::string> word = spokenWord(ps_seg_word(segment));
      if (!word) continue;
      int32 acoustic = 0, language = 0, backoff = 0;
      const int32 posterior = ps_seg_prob(segment, &acoustic, &language, &backoff);
      collected_.segments.push_back(
          {std::move(*word), static_cast<float>(logmath_exp(logmath, posterior))});
    }
  }

  std::string joined(const std::string& current) const {
    if (collected_.formattedString.empty()) return current;
    if (current.empty()) return collected_.formattedString;
    return collected_.formattedString + " " + current;
  }

  void endUtterance(bool report) {
    if (!ownsUtterance()) return;
    flushConverter();
    processRest();
    if (!ownsUtterance()) return;  // the rest failed it
    ps_decoder_t* decoder = engine_->decoder;
    ps_end_utt(decoder);
    engine_->utteranceOwner = nullptr;
    if (!report || cancelled_.load()) return;
    collectUtterance();
    RecognitionResult result;
    result.isFinal = true;
    result.bestTranscription = std::move(collected_);
    deliver(std::move(result), std::nullopt);
  }

  void fail(RecognizerErrorCode code, std::string message) {
    if (ownsUtterance()) {
      ps_end_utt(engine_->decoder);
      engine_->utteranceOwner = nullptr;
    }
    ending_.store(true);
    deliver(std::nullopt, recognizerError(static_cast<int64_t>(code), std::move(message)));
  }

  void deliver(std::optional<RecognitionResult> result, std::optional<Error> error) {
    engine_->handlers.async(
        [self = shared_from_this(), result = std::move(result), error = std::move(error)] {
          if (!self->cancelled_.load()) self->handler_(result, error);
        });
  }

  const std::shared_ptr<Engine> engine_;
  const bool partials_;
  const RecognitionResultHandler handler_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> ending_{false};
  // On the worker only.
  std::unique_ptr<audio::AudioConverter> converter_;
  std::string lastHypothesis_;
  static constexpr uint32_t kBlock = 2048;
  std::vector<int16_t> staged_;
  // Whether the open utterance has heard speech; the words of the ended
  // ones.
  bool heardSpeech_ = false;
  RecognizedTranscription collected_;
};

class PocketSphinxRecognizer final : public Recognizer {
 public:
  explicit PocketSphinxRecognizer(std::shared_ptr<Engine> engine)
      : engine_(std::move(engine)), locale_(kLocale) {}

  const std::string& locale() const override { return locale_; }

  std::shared_ptr<RecognitionTask> recognitionTask(std::shared_ptr<RecognitionRequest> request,
                                                   RecognitionResultHandler handler) override {
    if (!request || !handler) return nullptr;
    if (std::optional<Error> error = engine_->load())
      return std::make_shared<FailedRecognitionTask>(std::move(*error));
    auto task = std::make_shared<PocketSphinxTask>(engine_, request->shouldReportPartialResults,
                                                   std::move(handler));
    task->begin();
    request->attach(task);
    return task;
  }

 private:
  const std::shared_ptr<Engine> engine_;
  const std::string locale_;
};

}  // namespace

PocketSphinxRecognizers::PocketSphinxRecognizers(PocketSphinxModel model)
    : model_(std::move(model)), engine_(std::make_shared<Engine>(model_)) {}

PocketSphinxRecognizers::~PocketSphinxRecognizers() = default;

std::vector<std::string> PocketSphinxRecognizers::supportedLocales() const {
  if (!model_.isInstalled()) return {};
  return {std::string(kLocale)};
}

void PocketSphinxRecognizers::prepare() {
  if (model_.isInstalled()) engine_->load();
}

std::shared_ptr<Recognizer> PocketSphinxRecognizers::make(const std::string& locale) {
  if (!model_.isInstalled() || canonicalLocale(locale) != canonicalLocale(kLocale)) return nullptr;
  return std::make_shared<PocketSphinxRecognizer>(engine_);
}

}  // namespace platform::speech
