#include "call/received_sounds.h"

#include <algorithm>

#include "audio/ringtone.h"
#include "audio/voice_note.h"
#include "base/base64.h"
#include "base/json_access.h"
#include "call/sound_handles.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/voice_decode.h"

namespace {
// Clip ids: soundboard sounds share one, so a new one replaces the last.
const char* const FX_CLIP = "fx";
constexpr std::int64_t DEFAULT_SOUND_GAIN = 60;

bool is_blocked(const AppState& app, const Json& uid) {
  const auto id = json_as_i64(uid);
  return id && app.model.is_blocked(*id);
}

// The gain a board sound of `room` from `uid` is heard at; none when it is not
// for this call or the user does not want it.
std::optional<float> board_sound_gain(const AppState& app, std::int64_t room, const Json& uid) {
  if (app.call_room == 0 || room != app.call_room) return std::nullopt;
  if (app.deafened || !app.call_streams || !app.voice_engine) return std::nullopt;
  if (json_bool_or(app.settings, "sounds_off", false)) return std::nullopt;
  if (is_blocked(app, uid)) return std::nullopt;
  const float gain = received_sound_gain(app.settings);
  if (gain == 0.0f) return std::nullopt;
  return gain;
}

void play_board_sound(AppState& app, std::vector<float> samples, float gain) {
  // A voice message or the preview goes on; a board sound gives way.
  if (auto playing = sound_clip_progress(*app.voice_engine); playing && playing->id != FX_CLIP) return;
  play_sound_clip(*app.voice_engine, FX_CLIP, std::move(samples), gain);
}
}  // namespace

float received_sound_gain(const nlohmann::json& settings) {
  const std::int64_t percent = json_i64_clamped(settings, "sound_gain", DEFAULT_SOUND_GAIN, 0, 100);
  return static_cast<float>(percent) / 100.0f;
}

std::optional<unsigned> builtin_sound_preset(const nlohmann::json& sound) {
  const std::int64_t id = json_as_i64(sound).value_or(0);
  if (id < -6 || id > -1) return std::nullopt;
  return static_cast<unsigned>(-1 - id);
}

void play_received_sound(AppState& app, const nlohmann::json& event) {
  const std::int64_t room = json_as_i64(json_at(event, "room")).value_or(0);
  const Json& uid = json_at(event, "uid");
  const auto gain = board_sound_gain(app, room, uid);
  if (!gain) return;
  if (auto preset = builtin_sound_preset(json_at(event, "sound"))) {
    // Heard at once: a sound still being decoded would come after it.
    drop_board_sound_decode(app);
    play_board_sound(app, synth_ui_sound(*preset), *gain);
    return;
  }
  const std::string_view data = json_str(event, "data");
  if (data.empty() || data.size() > RECEIVED_SOUND_MAX_BASE64) return;
  // The file comes from whoever played it: the worker reads it, never a frame.
  start_board_sound_decode(app, BoardSoundDecode{room, uid, nullptr},
                           [text = std::string(data)]() -> std::optional<std::vector<float>> {
                             auto bytes = decode_base64(text);
                             if (!bytes) return std::nullopt;
                             auto read = read_ogg_opus(*bytes, RECEIVED_SOUND_MAX_SECONDS);
                             if (!read.ok()) return std::nullopt;
                             std::vector<float> samples = std::move(read.get());
                             samples.shrink_to_fit();
                             return samples;
                           });
}

bool play_decoded_board_sound(AppState& app) {
  // A sound that has played to its end leaves the call's slot, and its memory
  // with it, instead of waiting there for the next one.
  if (app.voice_engine) sound_clip_progress(*app.voice_engine);
  auto finished = take_finished_board_sound(app);
  if (!finished) return app.board_sound_decode != nullptr;
  auto& [decode, samples] = *finished;
  if (!samples) return false;
  // Still wanted now that it is ready: the user may have left or deafened.
  if (auto gain = board_sound_gain(app, decode.room, decode.uid)) play_board_sound(app, std::move(*samples), *gain);
  return false;
}

void ensure_sound_output(AppState& app, AudioHost& host, const std::string& clip_id, std::vector<float> samples) {
  if (app.call_streams && app.deafened) {
    set_notice(app, "Сначала включите звук");
    return;
  }
  VoiceEngine* engine = nullptr;
  if (app.sound_output && app.sound_output->voice) engine = app.sound_output->voice->engine.get();
  else if (app.call_streams) engine = app.voice_engine.get();
  if (!engine) {
    UiEventSink sink = app.events;
    std::string error;
    auto voice = start_playback_only(
        host, app.settings, [sink](std::string_view text) { post_ui_error(sink, text); }, error);
    if (!voice) {
      set_notice(app, "Нет устройства вывода");
      return;
    }
    app.sound_output = std::make_shared<SoundOutput>(SoundOutput{std::move(voice)});
    engine = app.sound_output->voice->engine.get();
  }
  play_sound_clip(*engine, clip_id, std::move(samples), 1.0f);
}

VoiceEngine* clip_engine(AppState& app) {
  if (app.sound_output && app.sound_output->voice && app.sound_output->voice->engine)
    return app.sound_output->voice->engine.get();
  return app.voice_engine.get();
}

std::optional<SoundClipProgress> playing_sound_clip(AppState& app) {
  VoiceEngine* engine = clip_engine(app);
  return engine ? sound_clip_progress(*engine) : std::nullopt;
}

bool sound_output_playing(AppState& app) {
  if (!app.sound_output || !app.sound_output->voice || !app.sound_output->voice->engine) return false;
  VoiceEngine& engine = *app.sound_output->voice->engine;
  std::lock_guard held(engine.lock);
  return engine.clip && engine.clip->position < engine.clip->samples.size();
}

void start_call_ringtone(AppState& app, AudioHost& host, bool silenced) {
  auto ring = std::make_shared<RingtoneStream>();
  ring->player = start_ringtone_stream(host, app.settings, silenced);
  ring->started = app.now();
  app.ringtone = std::move(ring);
}
