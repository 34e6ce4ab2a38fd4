// Short sounds through a voice engine's clip slot: soundboard sounds that
// people in the call play, and clips the user plays for himself (a voice
// message, the recorder's preview) on the call's output or, outside a call,
// on a playback-only output opened for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/sound_clips.h"
#include "audio/voice_note.h"
#include "platform/audio_host.h"

struct AppState;

// The longest soundboard sound of a space that is played.
constexpr int RECEIVED_SOUND_MAX_SECONDS = 5;
// The Base64 text of the largest file the reader takes; a longer one is
// dropped before it is copied or decoded.
constexpr std::size_t RECEIVED_SOUND_MAX_BASE64 = (VOICE_NOTE_MAX_BYTES + 2) / 3 * 4;

// "sound_gain" as a gain 0..1: percent limited to 0..100, 60 when missing.
float received_sound_gain(const nlohmann::json& settings);
// The built-in preset a "sound" id stands for: -1..-6 give 0..5.
std::optional<unsigned> builtin_sound_preset(const nlohmann::json& sound);

// A soundboard sound of the call ("sound"); ignored without a word when it
// is not for this call or the user does not want it. A built-in one plays at
// once; a space sound is decoded by the record's worker and played by
// play_decoded_board_sound when ready, so this returns at once either way.
void play_received_sound(AppState& app, const nlohmann::json& event);
// Once a frame: plays the decoded space sound if it is still wanted (a file
// that does not read is dropped without a word) and empties the call's slot
// of a sound that has ended. True while a sound is still being decoded.
bool play_decoded_board_sound(AppState& app);
// Plays a clip for the user at full volume, opening an output when needed.
void ensure_sound_output(AppState& app, AudioHost& host, const std::string& clip_id, std::vector<float> samples);

// The engine whose clip slot the user's own clips play in: the playback-only
// output's while it is open, otherwise the shared one; null without either.
VoiceEngine* clip_engine(AppState& app);
// What that engine plays.
std::optional<SoundClipProgress> playing_sound_clip(AppState& app);
// Whether the playback-only output still has a clip to play.
bool sound_output_playing(AppState& app);
// Starts the incoming-call melody for the record (silenced or not).
void start_call_ringtone(AppState& app, AudioHost& host, bool silenced);
