/*
 * Opens the output and microphone devices, connects their callbacks to a voice engine and returns
 * both as one object whose destruction ends the session. Playback is opened first, and its failure
 * ends the start. The microphone callback mixes to mono, resamples to 48 kHz and queues 20 ms
 * frames for the encoder thread, while a second queue carries blocks from the playback side to the
 * capture processor for echo cancelling. A call survives without a microphone; a start without a
 * packet sender does not.
 */
#include "audio/voice_streams.h"

#include <algorithm>

#include "platform/audio_thread.h"

namespace {

const char* const NO_DEVICE = "Устройство недоступно";
const char* const MIC_NOT_FOUND = "Выбранный микрофон недоступен. Выберите другой в настройках.";
const char* const HEADPHONES_FORMAT = "Формат наушников не поддерживается";
const char* const MIC_FORMAT = "Формат микрофона не поддерживается";
const char* const MIC_FAILED = "Не удалось открыть выбранный микрофон";
const char* const PLAYBACK_FORMAT = "Недоступный формат";
const char* const MIC_LOST = "Связь с микрофоном потеряна";
const char* const HEADPHONES_LOST = "Связь с наушниками потеряна";
const char* const LISTEN_ONLY = "Только прослушивание. ";

// An empty result stands for the default device, and a missing key, a value that is not a string
// or a document that is not an object all lead there.
std::string device_setting(const nlohmann::json& settings, const char* key) {
  if (!settings.is_object()) return {};
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Replaces the library's message with a fixed text for the interface. The callback keeps only the
// pointer, so the text must outlive the stream; the callers pass constants.
AudioErrorCallback stream_error(VoiceErrorPoster post_error, const char* text) {
  return [post_error = std::move(post_error), text](const std::string&) {
    if (post_error) post_error(text);
  };
}

float to_float(float x) { return x; }
float to_float(std::int16_t x) { return static_cast<float>(x) / 32768.0f; }
// Unsigned samples have their silence at 32768: 0 maps to -1, 32768 to 0 and 65535 to just under
// 1.
float to_float(std::uint16_t x) { return (static_cast<float>(x) - 32768.0f) / 32768.0f; }

// Linear interpolation between the previous mono sample and the current one. Position, previous
// sample and leftovers live in the state, so the signal runs on smoothly from one device buffer to
// the next. At 44.1 kHz the step is 0.91875, so now and then one input yields two outputs; at 96
// kHz the step is 2 and every second input yields none.
template <class Sample>
void capture_frames(CaptureState& st, const Sample* in, std::size_t frames, std::uint32_t gen) {
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (unsigned c = 0; c < st.channels; ++c) sum += to_float(in[f * st.channels + c]);
    float x = sum / static_cast<float>(st.channels);
    while (st.position < 1.0) {
      float k = static_cast<float>(st.position);
      // A sample without room is dropped, but the position still advances, so the loop ends and
      // the timing holds.
      if (st.pending_count < CAPTURE_PENDING_ROOM) st.pending[st.pending_count++] = st.prev + (x - st.prev) * k;
      st.position += st.step;
    }
    st.position -= 1.0;
    st.prev = x;
    if (st.pending_count >= FRAME_SAMPLES) {
      AudioFrame frame;
      std::copy_n(st.pending.begin(), FRAME_SAMPLES, frame.samples.begin());
      frame.device_gen = gen;
      st.frames.try_send(frame);  // dropped when the encoder is behind or gone
      // Moves what lies beyond the frame to the front. At 8 kHz one input adds about six samples,
      // so 959 pending can grow to 965 and five are carried over.
      std::copy(st.pending.begin() + FRAME_SAMPLES, st.pending.begin() + st.pending_count, st.pending.begin());
      st.pending_count -= FRAME_SAMPLES;
    }
  }
}

}  // namespace

// The engine is stopped while both streams still exist, which tells the encoder thread to finish
// and clears the receivers. The streams go next, and this object's hold on the engine is released
// last.
VoiceStreams::~VoiceStreams() {
  if (engine) stop_voice(*engine);
  output.reset();
  input.reset();
  engine.reset();
}

// An empty name selects the default device. With a name, the first device of exactly that name
// wins. If none matches, capture fails, so a different microphone is never opened in place of the
// chosen one, while playback takes the default. A failed listing is an error for both directions.
std::optional<AudioDevice> find_audio_device(AudioHost& host, AudioDirection direction, const std::string& name,
                                             std::string& error) {
  auto fallback = [&]() -> std::optional<AudioDevice> {
    auto d = host.default_device(direction);
    if (!d) error = NO_DEVICE;
    return d;
  };
  if (name.empty()) return fallback();
  std::vector<AudioDevice> devices;
  if (!host.list_devices(direction, devices, error)) return std::nullopt;
  for (const AudioDevice& d : devices)
    if (d.name && *d.name == name) return d;
  if (direction == AudioDirection::capture) {
    error = MIC_NOT_FOUND;
    return std::nullopt;
  }
  return fallback();  // a vanished headset falls back to the default output
}

std::optional<std::string> audio_device_name(const AudioDevice& device) { return device.name; }

CaptureState new_capture_state(SharedVoiceEngine engine, const AudioStreamConfig& config,
                               SpscSender<AudioFrame> frames) {
  CaptureState st;
  st.frames = std::move(frames);
  // The lower bound of 1 keeps the step above zero. With a step of 0 the resampling loop would
  // never move its position and never end.
  st.step = static_cast<double>(std::max(config.sample_rate, 1)) / 48000.0;
  // At least one channel, because the mix-down divides by this number.
  st.channels = static_cast<unsigned>(std::max(config.channels, 1));
  // Has to be read before the engine pointer is moved into the state on the next line.
  st.seen_gen = engine->device_gen.load();
  st.engine = std::move(engine);
  return st;
}

// Runs for each device buffer. The generation is read once, so the frames cut from one buffer
// carry the same number. When it has changed, the partial frame and the previous sample are
// dropped; otherwise sound from before a mute toggle would end up in a frame stamped with the new
// generation. A buffer of an unsupported format is ignored.
void on_capture_data(CaptureState& st, AudioSampleFormat format, const void* data, std::size_t frames) {
  std::uint32_t gen = st.engine->device_gen.load(std::memory_order_relaxed);
  if (gen != st.seen_gen) {
    st.pending_count = 0;
    st.prev = 0.0f;
    st.seen_gen = gen;
  }
  switch (format) {
    case AudioSampleFormat::f32:
      capture_frames(st, static_cast<const float*>(data), frames, gen);
      break;
    case AudioSampleFormat::s16:
      capture_frames(st, static_cast<const std::int16_t*>(data), frames, gen);
      break;
    case AudioSampleFormat::u16:
      capture_frames(st, static_cast<const std::uint16_t*>(data), frames, gen);
      break;
    case AudioSampleFormat::other:
      break;
  }
}

std::unique_ptr<AudioStream> start_mic_capture(AudioHost& host, const AudioDevice& device,
                                               const AudioStreamConfig& config,
                                               std::unique_ptr<CaptureProcessor> processor, VoiceErrorPoster post_error,
                                               std::string& error) {
  auto [frames_tx, frames_rx] = make_spsc_queue<AudioFrame>(CAPTURE_QUEUE_FRAMES);
  // Copied out now, because the processor is moved into the thread body below and the capture
  // state still needs the engine.
  SharedVoiceEngine engine = processor->engine;
  // std::function needs a copyable body; the queue end and processor are moved in once.
  auto body = std::make_shared<std::pair<SpscReceiver<AudioFrame>, std::unique_ptr<CaptureProcessor>>>(
      std::move(frames_rx), std::move(processor));
  if (!start_detached_thread(
          "opus-input", CAPTURE_THREAD_STACK,
          [body] { run_capture_thread(std::move(body->first), std::move(body->second)); }, error))
    return nullptr;
  // The callback shares ownership of the state, which therefore lives as long as the stream keeps
  // the callback. The state holds the sending end of the frame queue, the encoder thread the
  // receiving end.
  auto state = std::make_shared<CaptureState>(new_capture_state(engine, config, std::move(frames_tx)));
  AudioSampleFormat format = config.format;
  return host.open_stream(
      device, config,
      [state, format](void* data, std::size_t frames) { on_capture_data(*state, format, data, frames); },
      stream_error(std::move(post_error), MIC_LOST), error);
}

// Only opens the stream. The caller has to call play() on it, as open_playback does before it
// marks the engine active.
std::unique_ptr<AudioStream> start_playback_stream(AudioHost& host, const AudioDevice& device,
                                                   const AudioStreamConfig& config, SharedVoiceEngine engine,
                                                   SpscSender<FarEndBlock> far_end, VoiceErrorPoster post_error,
                                                   std::string& error) {
  auto state = std::make_shared<PlaybackState>(new_playback_state(std::move(engine), config, std::move(far_end)));
  AudioSampleFormat format = config.format;
  return host.open_stream(
      device, config,
      [state, format](void* data, std::size_t frames) { on_playback_data(*state, format, data, frames); },
      stream_error(std::move(post_error), HEADPHONES_LOST), error);
}

namespace {
// Opens the settings' output device for `engine` and starts it; the engine
// counts as running from then on. `format_error` names a device format that
// the mixer cannot write.
std::unique_ptr<AudioStream> open_playback(AudioHost& host, const nlohmann::json& settings, SharedVoiceEngine engine,
                                           SpscSender<FarEndBlock> far_end, const VoiceErrorPoster& post_error,
                                           const char* format_error, std::string& error) {
  auto device = find_audio_device(host, AudioDirection::playback, device_setting(settings, "output"), error);
  if (!device) return nullptr;
  AudioStreamConfig config;
  if (!host.default_config(*device, config, error)) return nullptr;
  if (config.format == AudioSampleFormat::other) {
    error = format_error;
    return nullptr;
  }
  auto output = start_playback_stream(host, *device, config, engine, std::move(far_end), post_error, error);
  if (!output) return nullptr;
  // play() reports success with an empty string. On failure the local stream is destroyed on
  // return and the engine is not marked active.
  if (std::string e = output->play(); !e.empty()) {
    error = e;
    return nullptr;
  }
  engine->active.store(true);
  return output;
}
}  // namespace

std::unique_ptr<VoiceStreams> start_voice(AudioHost& host, SharedVoiceEngine engine, const nlohmann::json& settings,
                                          CommandSender packet_sender, VoiceErrorPoster post_error,
                                          std::string& error) {
  if (!engine) {
    error = NO_DEVICE;
    return nullptr;
  }
  // The sending end goes to the playback callback and the receiving end to the capture processor,
  // which needs the played sound to cancel its echo.
  auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);

  auto output = open_playback(host, settings, engine, std::move(far_tx), post_error, HEADPHONES_FORMAT, error);
  if (!output) return nullptr;

  // Must be evaluated before the sender is moved into the capture processor further down.
  bool in_call = static_cast<bool>(packet_sender);
  std::string mic_error;
  std::unique_ptr<AudioStream> input;
  // Inside the lambda an early return gives up only the microphone. Playback keeps running, and
  // mic_error holds the reason for the decision below.
  [&] {
    auto in_device = find_audio_device(host, AudioDirection::capture, device_setting(settings, "input"), mic_error);
    if (!in_device) return;
    AudioStreamConfig in_config;
    if (!host.default_config(*in_device, in_config, mic_error)) return;
    // The setting is in kbit/s and the processor takes bit/s: a missing or non-integer value gives
    // 96,000, and 500 is cut to 160 and gives 160,000.
    auto kbps = static_cast<std::uint32_t>(std::clamp<std::int64_t>(read_setting_int(settings, "kbps", 96), 32, 160));
    auto processor = new_capture_processor(engine, std::move(packet_sender), kbps * 1000, mic_error);
    if (!processor) return;
    processor->echo_far_end = std::move(far_rx);
    if (in_config.format == AudioSampleFormat::other) {
      mic_error = MIC_FORMAT;
      return;
    }
    input = start_mic_capture(host, *in_device, in_config, std::move(processor), post_error, mic_error);
    if (!input) return;
    if (std::string e = input->play(); !e.empty()) {
      mic_error = e;
      // A stream that opened but would not start counts as no microphone in the check that
      // follows.
      input.reset();
    }
  }();

  // From here on the destructor does the cleaning up, so an early return also stops the engine and
  // closes the output.
  auto streams = std::make_unique<VoiceStreams>();
  streams->engine = engine;
  streams->output = std::move(output);
  if (input) {
    streams->input = std::move(input);
    return streams;
  }
  if (!in_call) {
    error = MIC_FAILED;
    return nullptr;  // dropping the streams stops the engine and the output
  }
  // In a call the missing microphone is not a failure: the user gets a listen-only notice with the
  // reason, and the error argument is left alone.
  if (post_error) post_error(std::string(LISTEN_ONLY) + mic_error);
  return streams;
}

std::unique_ptr<VoiceStreams> start_playback_only(AudioHost& host, const nlohmann::json& settings,
                                                  VoiceErrorPoster post_error, std::string& error) {
  SharedVoiceEngine engine = new_shared_voice_engine();
  // Applied before the stream opens, so that the first buffer played already follows the settings.
  apply_voice_settings(*engine, settings, false, false);
  auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(1);
  { auto unread = std::move(far_rx); }  // nothing cancels echo here: every send fails
  auto output = open_playback(host, settings, engine, std::move(far_tx), post_error, PLAYBACK_FORMAT, error);
  if (!output) return nullptr;
  auto streams = std::make_unique<VoiceStreams>();
  streams->engine = std::move(engine);
  streams->output = std::move(output);
  return streams;
}

// The same start on the system's own audio host.
std::unique_ptr<VoiceStreams> start_voice(SharedVoiceEngine engine, const nlohmann::json& settings,
                                          CommandSender packet_sender, VoiceErrorPoster post_error,
                                          std::string& error) {
  return start_voice(system_audio_host(), std::move(engine), settings, std::move(packet_sender), std::move(post_error),
                     error);
}

std::unique_ptr<VoiceStreams> start_playback_only(const nlohmann::json& settings, VoiceErrorPoster post_error,
                                                  std::string& error) {
  return start_playback_only(system_audio_host(), settings, std::move(post_error), error);
}
