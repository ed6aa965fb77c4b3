/*
 * Speaks queued utterances one at a time. speak() wraps each in a job; the eSpeak NG queue turns
 * its whole text into samples and word marks, then the main run loop starts the output, which
 * pulls the sound from a Source. The end of the sound comes back through the main run loop to
 * ended(), which starts the next job. The mutex guards the delegate, the waiting jobs and the
 * current one, and a late callback is dropped when its job is no longer current.
 */
#include "platform/speech/EspeakSynthesizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/speech/EspeakLibrary.h"

namespace platform::speech {
namespace {

// A word of the text: where its sound begins, and its place in the text in
// UTF-16 units.
struct Word {
  uint64_t sample = 0;
  SpeechRange range;
};

// UTF-16 offset before each code point of valid-or-not UTF-8 text, plus the
// total at the end. A stray byte counts as one unit.
std::vector<size_t> utf16Offsets(std::string_view text) {
  // Starts with the offset of the first code point, so the list is never empty: "a😀" gives 0, 1,
  // 3.
  std::vector<size_t> offsets{0};
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text takes only the bytes left, which keeps the index
    // inside the text.
    length = std::min(length, text.size() - i);
    units += length == 4 ? 2 : 1;
    i += length;
    offsets.push_back(units);
  }
  return offsets;
}

}  // namespace

// The callback fills the samples and words on the eSpeak NG thread, and the Source reads them only
// after synthesis has returned, so they need no lock. The two flags can change meanwhile and are
// atomic.
struct EspeakSynthesizer::Job {
  std::shared_ptr<const SpeechUtterance> utterance;
  std::vector<size_t> offsets;
  std::vector<int16_t> samples;
  std::vector<Word> words;
  std::atomic<bool> stopped{false};
  // Set by a stop at the next word: the sound ends where that word begins.
  std::atomic<bool> stopAtWord{false};
};

// Plays a job's samples at the utterance's volume and tells each word's
// range as the output takes its first sample.
class EspeakSynthesizer::Source final : public audio::AudioSource {
 public:
  Source(std::shared_ptr<Job> job, std::weak_ptr<EspeakSynthesizer> owner)
      : job_(std::move(job)), owner_(std::move(owner)) {}

  size_t render(float* out, size_t frames) override {
    uint64_t end = std::min<uint64_t>(job_->samples.size(), position_ + frames);
    // A stop at the next word: the sound ends where the next word begins.
    if (job_->stopAtWord.load() && nextWord_ < job_->words.size())
      end = std::clamp<uint64_t>(job_->words[nextWord_].sample, position_, end);
    const float gain = std::clamp(job_->utterance->volume, 0.0f, 1.0f);
    for (uint64_t i = position_; i < end; ++i)
      out[i - position_] = static_cast<float>(job_->samples[i]) / 32768.0f * gain;
    // A word starting exactly at the end waits for the next call. That is why a stop at the next
    // word, which moves the end to that word's first sample, never tells its range.
    while (nextWord_ < job_->words.size() && job_->words[nextWord_].sample < end) {
      const SpeechRange range = job_->words[nextWord_++].range;
      // The stopped flag is tested again on the main run loop, to drop ranges still queued there
      // when an immediate stop came.
      dispatch::RunLoop::main().async([owner = owner_, job = job_, range] {
        auto self = owner.lock();
        if (!self || job->stopped.load()) return;
        if (auto delegate = self->delegate())
          delegate->synthesizerWillSpeakRange(*self, range, *job->utterance);
      });
    }
    const size_t made = end - position_;
    position_ = end;
    return made;
  }

 private:
  std::shared_ptr<Job> job_;
  std::weak_ptr<EspeakSynthesizer> owner_;
  uint64_t position_ = 0;
  size_t nextWord_ = 0;
};

namespace {

// The one synthesis under way on the eSpeak NG thread.
int synthCallback(short* wav, int count, espeak_EVENT* events) {
  auto* job = static_cast<EspeakSynthesizer::Job*>(events ? events->user_data : nullptr);
  if (!job) return 0;
  if (job->stopped.load()) return 1;  // abort
  for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type != espeakEVENT_WORD || event->text_position < 1) continue;
    // eSpeak NG counts characters from 1. In "😀 test" the word "test" is at 3 with length 4, so
    // first is 2 and last 6, giving UTF-16 location 3 and length 4.
    const size_t first = std::min<size_t>(event->text_position - 1, job->offsets.size() - 1);
    const size_t last =
        std::min<size_t>(first + std::max(event->length, 0), job->offsets.size() - 1);
    // From milliseconds to samples: 500 ms is sample 11025. The product is taken in 64 bits
    // because an int would overflow after about 97 seconds of sound.
    const uint64_t sample =
        static_cast<uint64_t>(event->audio_position) * EspeakSynthesizer::sampleRate / 1000;
    job->words.push_back({sample, {job->offsets[first], job->offsets[last] - job->offsets[first]}});
  }
  if (wav && count > 0) job->samples.insert(job->samples.end(), wav, wav + count);
  return 0;
}

// The plain flag suffices because this is called only from jobs on the eSpeak NG queue.
void initializeEspeak() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  espeak().Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  espeak().SetSynthCallback(synthCallback);
}

// Tries the mapped voice, then the language, then US English, moving on whenever eSpeak NG refuses
// one. The choice stays in the library between utterances, so each job must select anew, even
// without a voice.
void selectVoice(const std::optional<SpeechVoice>& voice) {
  if (voice) {
    if (const auto* mapping = EspeakVoiceCatalogue::shared().mapping(voice->identifier)) {
      std::string name = mapping->espeakVoice;
      if (!mapping->variant.empty()) name += "+" + mapping->variant;
      if (espeak().SetVoiceByName(name.c_str()) == EE_OK) return;
    }
    // A voice this layer does not map: eSpeak NG's own voice for its
    // language.
    if (auto language = EspeakVoiceCatalogue::shared().espeakLanguage(voice->language)) {
      espeak_VOICE spec{};
      spec.languages = language->c_str();
      if (espeak().SetVoiceByProperties(&spec) == EE_OK) return;
    }
  }
  espeak().SetVoiceByName("gmw/en-US");
}

}  // namespace

int EspeakSynthesizer::wordsPerMinute(std::optional<float> rate) {
  // NaN would pass through the clamp and has no meaningful rounding, so it is caught first;
  // infinities get the normal rate too.
  if (!rate || !std::isfinite(*rate)) return espeakRATE_NORMAL;
  const double r = std::clamp(static_cast<double>(*rate), 0.0, 1.0);
  // Two straight lines meet at 0.5: a rate of 0.25 gives 127.5, rounded to 128, and 0.75 gives
  // 312.5, rounded to 313.
  const double wpm = r <= 0.5 ? 80 + r / 0.5 * (175 - 80) : 175 + (r - 0.5) / 0.5 * (450 - 175);
  return static_cast<int>(std::lround(wpm));
}

std::shared_ptr<EspeakSynthesizer> EspeakSynthesizer::make(
    std::shared_ptr<audio::AudioOutput> output) {
  // The constructor is private, out of reach of make_shared. Shared ownership is required, since
  // the jobs' callbacks rely on weak_from_this().
  return std::shared_ptr<EspeakSynthesizer>(new EspeakSynthesizer(std::move(output)));
}

EspeakSynthesizer::EspeakSynthesizer(std::shared_ptr<audio::AudioOutput> output)
    : output_(output ? std::move(output) : std::make_shared<audio::NullOutput>()) {}

EspeakSynthesizer::~EspeakSynthesizer() {
  std::lock_guard lock(mutex_);
  if (current_) {
    // The queued work holds the job but not the synthesizer, so synthesis may still be running
    // here; the flag makes its next callback abort.
    current_->stopped = true;
    output_->stop();
  }
}

void EspeakSynthesizer::setDelegate(std::weak_ptr<SynthesizerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// Hands out a strong reference so that callers can notify the delegate after the lock is released;
// a delegate calling back in would otherwise deadlock.
std::shared_ptr<SynthesizerDelegate> EspeakSynthesizer::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void EspeakSynthesizer::speak(std::shared_ptr<const SpeechUtterance> utterance) {
  if (!utterance) return;
  // The mapping is read here, not on the eSpeak NG thread that reading it
  // needs.
  (void)EspeakVoiceCatalogue::shared();
  auto job = std::make_shared<Job>();
  job->utterance = std::move(utterance);
  job->offsets = utf16Offsets(job->utterance->speechString);
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(job));
  if (!current_) startNextLocked();
}

// The caller holds the mutex and has made sure that no job is current.
void EspeakSynthesizer::startNextLocked() {
  if (waiting_.empty()) return;
  current_ = waiting_.front();
  waiting_.pop_front();
  espeakQueue().async([job = current_, weak = weak_from_this()] {
    if (job->stopped.load()) return;
    initializeEspeak();
    selectVoice(job->utterance->voice);
    espeak().SetParameter(espeakRATE, wordsPerMinute(job->utterance->rate), 0);
    const std::string& text = job->utterance->speechString;
    // The size includes the terminating null. In synchronous mode Synth returns after the last
    // callback, so the raw job pointer stays valid throughout and the samples are complete when
    // the next step is posted.
    espeak().Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                   job.get());
    dispatch::RunLoop::main().async([job, weak] {
      if (auto self = weak.lock()) self->synthesized(job);
    });
  });
}

void EspeakSynthesizer::synthesized(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard lock(mutex_);
    if (job != current_ || job->stopped.load()) return;
  }
  if (auto delegate = this->delegate()) delegate->synthesizerDidStart(*this, *job->utterance);
  auto weak = weak_from_this();
  // Posted rather than called directly: ended() takes the mutex, which is held while the output is
  // started below. Errors take the same path, so the queue moves on after them.
  auto end = [weak, job] {
    dispatch::RunLoop::main().async([weak, job] {
      if (auto self = weak.lock()) self->ended(job);
    });
  };
  audio::AudioOutputEvents events{end, [end](Error) { end(); }};
  std::lock_guard lock(mutex_);
  // The delegate ran without the lock and may have stopped this job in its start message.
  if (job != current_) return;
  auto started =
      output_->start(sampleRate, 1, std::make_shared<Source>(job, weak), std::move(events));
  if (started.isFailure()) end();
}

void EspeakSynthesizer::ended(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard lock(mutex_);
    if (job != current_) return;
    current_.reset();
  }
  if (auto delegate = this->delegate()) {
    if (job->stopAtWord.load())
      delegate->synthesizerDidCancel(*this, *job->utterance);
    else
      delegate->synthesizerDidFinish(*this, *job->utterance);
  }
  std::lock_guard lock(mutex_);
  // The delegate may have called speak() just now, which already started a job since none was
  // current.
  if (!current_) startNextLocked();
}

bool EspeakSynthesizer::stopSpeaking(bool immediate) {
  std::shared_ptr<Job> job;
  {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    if (!current_) return false;
    if (!immediate) {
      current_->stopAtWord = true;
      return true;
    }
    // Taking the job out of current_ makes its later callbacks fail their check, so the cancel
    // posted below is the only end told.
    job = std::move(current_);
    job->stopped = true;
    output_->stop();
  }
  dispatch::RunLoop::main().async([weak = weak_from_this(), job] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) delegate->synthesizerDidCancel(*self, *job->utterance);
  });
  return true;
}

bool EspeakSynthesizer::isSpeaking() const {
  std::lock_guard lock(mutex_);
  // True from speak() on, during synthesis as well, before any sound is heard.
  return current_ != nullptr;
}

}  // namespace platform::speech
