/*
 * Draws the soundboard, the dialog for managing a space's sounds and the voice message recorder,
 * chosen by the dialog's kind. The recorder keeps no state variable of its own: app.voice_recorder
 * set means running, otherwise app.recorded_note set means a finished note, and neither means
 * idle. start_recording takes the call's streams down before it opens the microphone, and
 * stop_voice_recording turns the packets into a note and brings the call's voice back. Requests
 * and uploads are put on the app.requests queue, and a refusal by a full queue is shown to the
 * user.
 */
#include "call/soundboard.h"

#include <cstdio>

#include "audio/sound_clips.h"
#include "audio/voice_note.h"
#include "base/base64.h"
#include "base/json_access.h"
#include "call/call_actions.h"
#include "call/received_sounds.h"
#include "call/sound_handles.h"
#include "imgui.h"
#include "net/media_jobs_http.h"
#include "net/protocol.h"
#include "platform/file_dialog.h"
#include "platform/picked_file.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/dialog_state.h"
#include "state/voice_decode.h"
#include "ui/repaint.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr ImU32 DANGER_BUTTON = DANGER_BUTTON_FILL;
constexpr ImU32 LEVEL_FILL = COLOR_GREEN;
constexpr float GRID_SPACING = 8;
constexpr float LEVEL_BAR_HEIGHT = 10;
constexpr double RECORDING_REPAINT = 0.030;
// Given to the decode and compared with the id of the playing clip; that is how the button tells
// its own preview from other clips.
const char* const PREVIEW_CLIP = "preview";
const char* const QUEUE_FULL = "Сеть перегружена";
const char* const WAV_FAILED = "Не удалось открыть WAV. ";

// The clamp keeps a theme number outside the known themes from indexing past the table.
ImU32 tile_color() { return SOUND_TILE_FILLS[std::clamp(CURRENT_THEME, 0, THEME_COUNT - 1)]; }

// True means the request entered the queue, not that it was carried out. A refusal is reported
// here, so callers need no message of their own.
bool queue_directly(AppState& app, Json request) {
  if (try_send_command(app.requests, NetCommand(std::move(request))) == SendError::none) return true;
  post_ui_error(app.events, QUEUE_FULL);
  return false;
}

// 0 when the call's room is not in the model, which includes having no call.
std::int64_t call_space(const AppState& app) {
  const ModelRoom* room = app.model.room(app.call_room);
  return room ? room->space : 0;
}

// ---- Space sounds ----

void draw_space_sounds(AppState& app, std::int64_t space, float width, bool delete_mode) {
  const auto sounds = space_sounds(app.model, space);
  if (sounds.empty()) return;
  section_caption("ЗВУКИ СЕРВЕРА");
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const std::string& name = sounds[i]->name;
    // The index keeps two sounds with the same name apart, as the button's label alone would not.
    ImGui::PushID(static_cast<int>(i));
    const Json& id = sounds[i]->key;
    if (!delete_mode) {
      if (themed_button(name, theme_surface_color(), width)) queue_directly(app, sound_play_request(app.call_room, id));
    } else if (themed_button("Удалить · " + name, theme_surface_color(), width)) {
      // Nothing is sent yet: the request is handed to the confirmation together with its question.
      ask_confirm(app, sound_drop_request(space, id), "Удалить звук сервера?");
    }
    ImGui::PopID();
  }
}

// ---- Soundboard ----

void draw_builtin_sounds_grid(AppState& app, float width, std::int64_t call_room) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(GRID_SPACING, GRID_SPACING));
  for (std::size_t i = 0; i < BUILTIN_SOUNDS.size(); ++i) {
    // An odd index continues the row its predecessor began, so five sounds would give rows of 2, 2
    // and 1.
    if (i % 2 == 1) ImGui::SameLine(0, GRID_SPACING);
    ImGui::PushID(static_cast<int>(i));
    // At a width of 400 each button is 194; two of them and the gap of 8 take 396, just inside the
    // row.
    if (themed_button(BUILTIN_SOUNDS[i].label, tile_color(), width * 0.5f - 6))
      send_request(app, sound_play_request(call_room, BUILTIN_SOUNDS[i].id));
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void draw_soundboard(AppState& app, float width) {
  label(sized_text("Звук услышат участники звонка. Интервал между запусками — 3 секунды.", 14, TEXT_MUTED));
  setting_slider_row(app.settings, "sound_gain", "Громкость для меня, %", 60, 100);
  setting_switch_row(app.settings, "sounds_off", "Не слышать звуки панели", false);
  section_caption("ВСТРОЕННЫЕ");
  draw_builtin_sounds_grid(app, width, app.call_room);
  // These belong to the space of the room being called in, whereas the management dialog works on
  // app.current_space; the two can differ.
  draw_space_sounds(app, call_space(app), width, false);
}

// ---- Sound management ----

void add_sound_from_wav(AppState& app) {
  auto path =
      app.controls.desktop->file_dialog().open_file(SOUND_FILE_DIALOG_TITLE, FileDialogFilter{"Аудио", {"wav"}});
  if (!path) return;
  PickedFileRead file = read_picked_file(*path, SOUND_FILE_MAX_BYTES);
  // This and the failures below return with the dialog still open and the typed name kept, so
  // another file can be picked. The limit is spelled out in the text and has to follow
  // SOUND_FILE_MAX_BYTES.
  if (file.status == PickedFileRead::Status::too_large) {
    set_notice(app, std::string(WAV_FAILED) + "Максимум 5 МБ");
    return;
  }
  if (file.status != PickedFileRead::Status::read) {
    set_notice(app, WAV_FAILED + file.error);
    return;
  }
  auto note = import_wav_sound(file.bytes);
  if (!note.ok()) {
    set_notice(app, WAV_FAILED + note.error());
    return;
  }
  queue_directly(app, sound_add_request(app.current_space, app.dialog_texts[0], base64_encode(note.get())));
  app.dialog_kind.clear();
}

void draw_sound_management(AppState& app, float width) {
  captioned_field("Название", app.dialog_texts[0], "До 22 символов", false);
  label(sized_text("PCM WAV 16 бит, до 5 секунд. Добавляйте звуки, которыми можете делиться с участниками.", 13,
                   TEXT_MUTED));
  if (themed_button("Выбрать WAV и добавить", theme_accent_strong_color(), width)) add_sound_from_wav(app);
  draw_space_sounds(app, app.current_space, width, true);
}

// ---- Recorder ----

void start_recording(AppState& app, AudioHost& host) {
  app.controls.audio->stop_clip_playback(app);
  app.recorded_note.reset();
  // The call's streams are dropped before the recorder opens the microphone. From here on each way
  // out has to reach resume_call_voice: directly when the start fails, through
  // stop_voice_recording otherwise.
  app.call_streams.reset();
  // A full queue only costs the others the muted state; the recording goes on.
  if (app.call_room != 0) queue_directly(app, held_microphone_voice_state(app));
  // Copied into the callback, which can outlive this function and so must not refer to its locals.
  UiEventSink sink = app.events;
  std::string error;
  auto recorder = start_clip_recording(
      host, app.settings, [sink](std::string_view text) { post_ui_error(sink, text); }, error);
  if (!recorder) {
    resume_call_voice(app);
    set_notice(app, "Микрофон недоступен");
    return;
  }
  // Stamped with app.now(), the clock draw_running subtracts from, so the elapsed time is
  // consistent.
  app.voice_recorder = std::make_shared<VoiceRecording>(VoiceRecording{std::move(recorder), app.now()});
}

void draw_idle(AppState& app, AudioHost& host, float width) {
  label(
      sized_text("До 60 секунд. Микрофон включится после нажатия кнопки. Во время записи звук звонка "
                 "приостановится. Вы сможете прослушать сообщение перед отправкой.",
                 14, TEXT_NORMAL));
  if (themed_button("Начать запись", theme_accent_strong_color(), width)) start_recording(app, host);
}

void draw_running(AppState& app, float width) {
  // Time, level and the limits below advance only when a frame is drawn, so each frame asks for
  // the next one. The application's own hook is preferred if it is set.
  if (app.gui.request_repaint_after) app.gui.request_repaint_after(RECORDING_REPAINT);
  else request_repaint_after(RECORDING_REPAINT);
  VoiceRecording& recording = *app.voice_recorder;
  // Besides giving the level, this moves the finished packets into recorder->packets, whose count
  // is tested against the limit below.
  const float level = recording.recorder ? collect_clip_packets(*recording.recorder) : 0.0f;
  const double elapsed = std::chrono::duration<double>(app.now() - recording.started).count();
  label(bold_text_owned(recording_time_text(elapsed), 17, COLOR_RED));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, ImVec2(at.x + width, at.y + LEVEL_BAR_HEIGHT), theme_background_color(), 5);
  const float fill = std::clamp(level, 0.0f, 1.0f) * width;
  if (fill > 0) draw->AddRectFilled(at, ImVec2(at.x + fill, at.y + LEVEL_BAR_HEIGHT), LEVEL_FILL, 5);
  // The bar was painted without touching the layout; the dummy item reserves its place so that the
  // button comes below it.
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), LEVEL_BAR_HEIGHT));
  const bool clicked = themed_button("Закончить запись", DANGER_BUTTON, width);
  const std::size_t packets = recording.recorder ? recording.recorder->packets.size() : 0;
  // The user, the time limit or the packet limit ends the recording. This must stay the last
  // statement: stopping releases the object that `recording` refers to.
  if (clicked || elapsed >= RECORDING_MAX_SECONDS || packets >= RECORDING_MAX_PACKETS) stop_voice_recording(app);
}

// Requires app.recorded_note to hold a note, which draw_soundboard_dialog checks before the call.
void draw_kept(AppState& app, float width) {
  label(sized_text(recording_size_text(app.recorded_note->size()), 14, TEXT_MUTED));
  auto playing = playing_sound_clip(app);
  // A preview still being decoded counts as well, so the button already offers to stop before any
  // sound is heard.
  const bool previewing =
      (playing && playing->id == PREVIEW_CLIP) || (app.voice_decode && app.voice_decode->is_preview);
  if (themed_button(previewing ? "Остановить" : "Прослушать", theme_surface_color(), width)) {
    if (previewing) {
      app.controls.audio->stop_clip_playback(app);
    } else {
      // Decoded off the interface thread; it plays once the samples are back.
      start_voice_decode(app, PREVIEW_CLIP, true, *app.recorded_note, static_cast<int>(RECORDING_MAX_SECONDS));
    }
  }
  if (themed_button("Отправить", theme_accent_strong_color(), width) && app.recorded_note) {
    // The bytes leave the record before the upload is queued. They are not moved into the job, so
    // after a refusal they can be put back and the note sent again.
    std::vector<std::uint8_t> bytes = std::move(*app.recorded_note);
    app.recorded_note.reset();
    app.controls.audio->stop_clip_playback(app);
    const std::int64_t room = json_i64(app.dialog_data, "room");
    const std::int64_t reply = json_i64(app.dialog_data, "reply");
    auto job = make_voice_upload_job(bytes, room, reply);
    if (try_send_command(app.requests, NetCommand(std::move(job))) == SendError::none) {
      // The reply target and the dialog are given up only once the job is in the queue.
      app.reply_target = nullptr;
      app.dialog_kind.clear();
    } else {
      app.recorded_note = std::move(bytes);
      set_notice(app, QUEUE_FULL);
    }
    // The note may be gone by now, so the delete button is left out for this frame.
    return;
  }
  if (themed_button("Удалить запись", DANGER_BUTTON, width)) {
    app.controls.audio->stop_clip_playback(app);
    app.recorded_note.reset();
  }
}

}  // namespace

std::vector<const ModelSound*> space_sounds(const StateModel& model, std::int64_t space) {
  std::vector<const ModelSound*> out;
  for (const ModelSound& sound : model.sounds())
    if (sound.space == space) out.push_back(&sound);
  return out;
}

// A negative time reads as 0.0, and 12.34 as 12.3. The fixed text takes about 30 bytes in UTF-8,
// so the buffer of 64 has ample room for the figure.
std::string recording_time_text(double elapsed_seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "Запись    ·    %.1f / 60 с", std::max(elapsed_seconds, 0.0));
  return text;
}

// Whole kilobytes, rounded down: 10000 bytes show as 9 and anything under 1024 as 0.
std::string recording_size_text(std::size_t bytes) {
  return "Opus 48 кГц   ·   " + std::to_string(bytes / 1024) + " КБ";
}

// Does nothing without a running recording, so a repeated call is harmless. The handle is taken
// out of the record first, and the dialog no longer counts as recording whatever the outcome.
void stop_voice_recording(AppState& app) {
  if (!app.voice_recorder) return;
  std::shared_ptr<VoiceRecording> recording = std::move(app.voice_recorder);
  app.voice_recorder.reset();
  if (recording->recorder) {
    ClipRecorder& recorder = *recording->recorder;
    // A last collection for packets finished since the previous frame; without it the end of the
    // message would be lost and a short one might miss the minimum.
    collect_clip_packets(recorder);
    // Too few packets or a failed write leaves recorded_note empty, so the dialog returns to its
    // idle view with a notice.
    if (recorder.packets.size() < RECORDING_MIN_PACKETS) {
      set_notice(app, "Запись слишком короткая");
    } else if (auto file = write_ogg_opus(recorder.packets); file.ok()) {
      app.recorded_note = std::move(file.get());
    } else {
      set_notice(app, file.error());
    }
  }
  recording.reset();  // closes the microphone
  // Comes after the recorder is released, so the call does not reopen its voice while the
  // recording still holds the microphone.
  resume_call_voice(app);
}

// Any kind other than "record" and "sound_manage" draws the soundboard. The recorder's view is
// chosen afresh each frame, with a running recording taking precedence over a kept note.
void draw_soundboard_dialog(AppState& app, AudioHost& host, std::string_view kind, float width) {
  if (kind == "record") {
    if (app.voice_recorder) draw_running(app, width);
    else if (app.recorded_note) draw_kept(app, width);
    else draw_idle(app, host, width);
  } else if (kind == "sound_manage") {
    draw_sound_management(app, width);
  } else {
    draw_soundboard(app, width);
  }
}
