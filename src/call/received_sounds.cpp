#include "call/received_sounds.h"

#include <algorithm>

#include "audio/ringtone.h"
#include "audio/voice_note.h"
#include "base/base64.h"
#include "base/json_access.h"
#include "call/sound_handles.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace {
// Clip ids: soundboard sounds share one, so a new one replaces the last.
const char* const FX_CLIP = "fx";
constexpr std::int64_t DEFAULT_SOUND_GAIN = 60;

bool is_blocked(const AppState& app, const Json& uid) {
  const Json& blocked = json_at(app.server_state, "blocked");
  if (!blocked.is_array()) return false;
  return std::any_of(blocked.begin(), blocked.end(), [&](const Json& id) { return id == uid; });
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
  if (app.call_room == 0) return;
  const Json& room = json_at(event, "room");
  if (json_as_i64(room).value_or(0) != app.call_room) return;
  if (app.deafened || !app.call_streams || !app.voice_engine) return;
  if (json_bool_or(app.settings, "sounds_off", false)) return;
  if (is_blocked(app, json_at(event, "uid"))) return;
  const float gain = received_sound_gain(app.settings);
  if (gain == 0.0f) return;

  std::vector<float> samples;
  if (auto preset = builtin_sound_preset(json_at(event, "sound"))) {
    samples = synth_ui_sound(*preset);
  } else {
    auto bytes = decode_base64(json_str(event, "data"));
    if (!bytes) return;
    auto read = read_ogg_opus(*bytes, RECEIVED_SOUND_MAX_SECONDS);
    if (!read.ok()) return;
    samples = std::move(read.get());
  }
  // A voice message or the preview goes on; a board sound gives way.
  if (auto playing = sound_clip_progress(*app.voice_engine); playing && playing->id != FX_CLIP) return;
  play_sound_clip(*app.voice_engine, FX_CLIP, std::move(samples), gain);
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
