// The operations on the application record that many screens share: the
// notice, queuing requests, moving between spaces and rooms, reading rooms,
// joining, leaving and reporting voice, a person's look in a space, and
// turning image bytes into textures. Interface thread only; nothing waits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/protocol.h"
#include "state/app_state.h"

// How long the notice stays over the main window.
inline constexpr std::chrono::seconds NOTICE_DURATION{5};
// Shown when the request queue is full or closed.
inline constexpr const char* QUEUE_FULL_TEXT = "Сеть перегружена";
// The same for a file transfer, which the user starts again by hand.
inline constexpr const char* QUEUE_FULL_RETRY_TEXT = "Сеть перегружена. Попробуйте ещё раз.";

void set_notice(AppState& app, std::string_view text);

// Queues a request from a user's action. On a full or closed queue the request
// is dropped and "Сеть перегружена" comes back as an "error" event next frame.
// Returns whether it was queued.
bool send_request(AppState& app, Json request);
// Queues without a notice (typing marks, media fetches): a full queue drops it.
bool try_queue_request(AppState& app, Json request);

void mark_room_read(AppState& app);
void open_space(AppState& app, std::int64_t space);
void open_room(AppState& app, std::int64_t room);
void join_voice_room(AppState& app, std::int64_t room);
// What the voice state for `room` says: the self flags, and the camera and
// share when the room is the call's.
VoiceStateFlags voice_state_flags(const AppState& app, std::int64_t room);
void send_voice_state(AppState& app, std::int64_t room);
// Shown when the room's rights keep the microphone off.
inline constexpr const char* MIC_RESTRICTED_TEXT = "Микрофон ограничен правами канала";
// The call's microphone switch: flips the own mute, hands it to the voice
// engine and reports it for the call's room; without the right to speak there
// only the notice comes.
void toggle_call_mute(AppState& app);
void start_voice_session(AppState& app);
void reset_call_state(AppState& app);
// Stops watching every stream and forgets their pictures.
void stop_watching(AppState& app);
// Forgets the watched streams and their pictures; the watching itself ends
// with the call control's `stop_watching`.
void forget_watched_streams(AppState& app);
// Stops a playing voice message: forgets the awaited one, closes the
// playback-only output and empties the shared engine's clip slot.
void stop_voice_message(AppState& app);
// Drops the received camera pictures and the own previews.
void drop_camera_textures(AppState& app);

// The person of the state's "people" with their look in `space` (a per-space
// profile overrides the seven look keys). Null when neither exists.
Json space_profile(const AppState& app, std::int64_t user, std::int64_t space);
// The records of a space and of a room as the service sent them (null when
// unknown), for the dialogs that take a whole record as their data.
Json space_record_document(const AppState& app, std::int64_t space);
Json room_record_document(const AppState& app, std::int64_t room);

// A texture for a picture value: a loaded name, an art key (queued for "art"
// when new; nothing until it arrives) or Base64 image data.
std::optional<Texture> emote_texture(AppState& app, const std::string& name);
// Decodes still or animated image bytes into the texture `name`, bounded by
// the kind of name (960 for media ids, 768 for art keys, 2048 otherwise).
// With the record's picture decoder the work goes to its thread and the
// texture appears when apply_decoded_picture takes the result (nothing is
// returned now); without one it is done at once. A name whose bytes did not
// decode is not tried again.
std::optional<Texture> load_texture_bytes(AppState& app, const std::string& name, std::span<const std::uint8_t> bytes);
// Turns a decoded picture into its texture, or remembers that it failed.
std::optional<Texture> apply_decoded_picture(AppState& app, DecodedPictureEvent picture);

// Takes up to 12 keys from the front of `art_queue` and asks for them. The
// keys leave the queue either way; on a full queue the ones just taken are
// forgotten as requested, so they are asked for again when next drawn.
void send_art_batch(AppState& app);

// Someone other than `skip` shares their screen in voice room `room`.
bool is_other_sharer_in_voice(const Json& entry, std::int64_t room, std::int64_t skip);
// (shares, id) of a presence entry of someone else in the own call.
std::pair<bool, std::int64_t> sharer_state_in_voice(const AppState& app, const Json& entry);
// The ids of the people in the own call who share their screen, in presence order.
std::vector<std::int64_t> collect_room_sharers(const AppState& app);

// Whole seconds from `since` to the record's now (0 when `since` is later).
std::int64_t whole_seconds_since(const AppState& app, Instant since);
