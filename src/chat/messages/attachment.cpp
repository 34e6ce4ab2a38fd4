/*
 * Draws the attachment of a message and moves files in both directions. draw_attachment picks a
 * voice player or an image preview by extension and size, then adds the save row for every kind.
 * Picked and dropped paths go through pick_attachments, which checks them and opens the upload
 * dialog; saving a file reaches start_transfer directly. Network work leaves as jobs on
 * app.requests, and the drawing code reads the outcome in later frames from app state such as
 * textures and the playing clip.
 */
#include "chat/messages/attachment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "state/permissions.h"
#include "state/actions.h"
#include "state/controls.h"
#include "state/dialog_state.h"
#include "net/media_jobs_http.h"
#include "platform/app_data.h"
#include "platform/file_dialog.h"
#include "base/byte_size_text.h"
#include "base/json_access.h"
#include "base/utf8.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay intact and the locale has
// no influence.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The last component of a path as text; bytes that are not UTF-8 become U+FFFD.
std::string utf8_file_name(const std::string& path) {
  return utf8_sanitize(std::filesystem::path(path).filename().string(), Utf8Repair::replace);
}

std::string size_notice(const std::string& name) { return ellipsize(name, 30) + " · размер от 1 байта до 500 МиБ"; }

// True only if the request queue accepted the job; callers that record a pending job do so after
// this succeeds.
bool queue_job(AppState& app, std::shared_ptr<MediaJob> job) {
  return app.requests.try_send(NetCommand(std::move(job))) == SendError::none;
}

// [voice message player]
void draw_voice_player(AppState& app, const std::string& file) {
  std::optional<ClipProgress> clip = playing_clip(app);
  // Rows are matched to the one playing clip by file id, so every other row shows the idle label.
  const bool playing = clip && clip->id == file;
  const float width = std::min(ImGui::GetContentRegionAvail().x, VOICE_ROW_WIDTH);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::PushID(file.c_str());
  const bool clicked = ImGui::InvisibleButton("##voice", ImVec2(std::max(width, 1.0f), VOICE_ROW_HEIGHT));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float x0 = origin.x, x1 = origin.x + width, cy = origin.y + VOICE_ROW_HEIGHT / 2;
  draw->AddRectFilled(origin, ImVec2(x1, origin.y + VOICE_ROW_HEIGHT),
                      hovered ? theme_color(ThemeRole::hover) : theme_surface_color(), 10);
  paint_icon(draw, x0 + 23, cy, playing ? "circle-stop" : "circle-play", 22, theme_accent_color());
  if (!playing) {
    const char* text = app.awaited_voice_message == file ? "Загрузка…" : "Голосовое сообщение";
    ImVec2 size = measure_text(FontFamily::bold, 14, text);
    draw_text(draw, FontFamily::bold, 14, ImVec2(x0 + 45, cy - size.y / 2), TEXT_NORMAL, text);
  } else {
    // The bar starts 45 pixels in and the 132 leaves room for the icon and the time: a 325 wide
    // row gets a track of 193, ending at 238, and the time starts at 249.
    const float track = width - 132;
    // A clip of length 0 would divide by zero, so it shows an empty bar. At 3 of 12 seconds the
    // share is 0.25, which fills 48.25 of 193 pixels.
    const double share = clip->length_s > 0 ? std::clamp(clip->position_s / clip->length_s, 0.0, 1.0) : 0.0;
    draw->AddRectFilled(ImVec2(x0 + 45, cy - 2), ImVec2(x0 + 45 + track, cy + 2), theme_color(ThemeRole::separator), 2);
    draw->AddRectFilled(ImVec2(x0 + 45, cy - 2), ImVec2(x0 + 45 + float(track * share), cy + 2),
                        theme_accent_strong_color(), 2);
    char time[48];
    // std::round takes halves away from zero, so 2.5 shows as 3, where the format alone would
    // usually round it to the even 2.
    std::snprintf(time, sizeof time, "%.0f / %.0f с", std::round(clip->position_s), std::round(clip->length_s));
    ImVec2 size = measure_text(FontFamily::bold, 12, time);
    draw_text(draw, FontFamily::bold, 12, ImVec2(x1 - 76, cy - size.y / 2), TEXT_NORMAL, time);
  }
  if (!clicked) return;
  if (playing) {
    stop_sound_clip(app);
    return;
  }
  // Marked as awaited only once the job is queued; otherwise the row would say it is loading with
  // nothing under way.
  if (queue_job(app, make_voice_fetch_job(file))) app.awaited_voice_message = file;
}

// [image preview]
void draw_image_preview(AppState& app, const std::string& file, const nlohmann::json& message) {
  if (const Texture* texture = app.textures.find(file)) {
    ImVec2 size = image_preview_size(float(texture->width), float(texture->height), ImGui::GetContentRegionAvail().x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::PushID(file.c_str());
    // ImGui asserts on an invisible button with a zero side, and image_preview_size can return
    // zero, so each side is at least 1.
    const bool clicked = ImGui::InvisibleButton("##image", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    ImGui::PopID();
    paint_texture(ImGui::GetWindowDrawList(), texture->imgui_id(), ImRect(origin, origin + size), 11);
    if (clicked) open_dialog(app, "photo", message);
    return;
  }
  // Asked for once it scrolls into view; it shows from the frame its bytes arrive.
  if (!ImGui::IsRectVisible(ImVec2(100, 230))) return;
  // insert reports true only for an id not yet in the set, so redrawing the row every frame
  // doesn't queue the same fetch again.
  if (app.textures.art_requested.insert(file).second) queue_job(app, make_image_fetch_job(file));
}

// [file row]
void draw_file_row(AppState& app, const std::string& file, const std::string& filename, std::uint64_t size) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::PushID(file.c_str());
  // icon_button is given an explicit rectangle, so this empty item reserves the space in the
  // layout and lets SameLine put the text beside it.
  ImGui::Dummy(ImVec2(29, 29));
  ImGui::PopID();
  ImGui::PushID(file.c_str());
  const bool save =
      icon_button(ImRect(origin, origin + ImVec2(29, 29)), "download", "Сохранить файл", theme_accent_color());
  ImGui::PopID();
  ImGui::SameLine();
  const std::string text = attachment_label(filename, size);
  const ImVec2 extent = measure_text(FontFamily::regular, 13, text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 13, ImVec2(at.x, origin.y + (29 - extent.y) / 2),
            TEXT_MUTED, text);
  ImGui::Dummy(ImVec2(extent.x, 29));
  if (!save) return;
  auto target = app.controls.desktop->file_dialog().save_file(SAVE_FILE_DIALOG_TITLE, safe_file_name(filename));
  if (!target) return;
  // The transfer is listed under the name the user chose in the dialog, which may differ from the
  // one in the message. The download itself gets the unaltered path, not this repaired text.
  std::string name = utf8_file_name(*target);
  start_transfer(app, app.current_room, name, size, DownloadRequest{file, std::filesystem::path(*target)});
}

}  // namespace

std::optional<ClipProgress> playing_clip(AppState& app) {
  return app.controls.audio->sound_clip_progress(app);
}

void stop_sound_clip(AppState& app) {
  if (!app.voice_engine) return;
  // The clip slot belongs to the shared voice engine, so it is changed only under the engine's
  // lock.
  std::lock_guard held(app.voice_engine->lock);
  app.voice_engine->clip.reset();
}

AttachmentKind attachment_kind(std::string_view filename, std::uint64_t size) {
  // Only the part after the last dot counts: "a.b.PNG" gives "png", a bare "png" counts as an
  // extension too, and "photo." gives an empty one and stays a plain file. A voice or image file
  // above its size limit also falls through to a plain file.
  auto dot = filename.rfind('.');
  std::string ext = lower_ascii(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  if (ext == "ogg" && size <= VOICE_MESSAGE_MAX_BYTES) return AttachmentKind::voice_message;
  if ((ext == "png" || ext == "jpg" || ext == "gif" || ext == "jpeg" || ext == "webp") && size <= IMAGE_MAX_BYTES)
    return AttachmentKind::image;
  return AttachmentKind::file;
}

std::string attachment_label(std::string_view filename, std::uint64_t size) {
  return ellipsize(filename, 32) + "   ·   " + byte_size_text(size);
}

// The smallest of the width ratio, the height ratio and 1 wins, which keeps the proportions. A
// 1720 by 490 picture with 600 available has ratios 0.25 and 0.5, so it is drawn 430 by 122.5.
ImVec2 image_preview_size(float texture_width, float texture_height, float available_width) {
  if (texture_width <= 0) return ImVec2(0, 0);
  const float width_term = std::min(available_width, IMAGE_PREVIEW_MAX_WIDTH) / texture_width;
  float scale = std::min(width_term, 1.0f);
  const float height_term = IMAGE_PREVIEW_MAX_HEIGHT / texture_height;
  // A height of 0 makes the ratio infinite, and the width alone then decides.
  if (std::isfinite(height_term)) scale = std::min(scale, height_term);
  // A negative available width would give a negative scale; it becomes an empty size instead.
  scale = std::max(scale, 0.0f);
  return ImVec2(texture_width * scale, texture_height * scale);
}

std::string safe_file_name(std::string_view name) {
  // Both separators count on every platform, so "../a\\b.txt" becomes "b.txt".
  const auto slash = name.find_last_of("/\\");
  std::string visible;
  // Without the unsigned cast, bytes of non-ASCII characters would be negative where char is
  // signed, and would be dropped as control characters.
  for (char c : name.substr(slash == std::string_view::npos ? 0 : slash + 1))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) visible += c;
  // Bidirectional controls make "txt.desktop" read as "txt"; leading dots hide the file.
  visible = utf8_without_format_characters(visible);
  // Dots are stripped after the invisible characters, since one of those in front of a dot would
  // otherwise shield it. A name made only of dots ends up empty.
  std::string_view rest = visible;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  if (rest.size() <= MAX_SAVED_NAME_BYTES) return std::string(rest);
  // Too long for the file system: the stem is cut, a short extension kept.
  const auto dot = rest.rfind('.');
  std::string_view extension;
  if (dot != std::string_view::npos && dot > 0 && rest.size() - dot <= MAX_KEPT_EXTENSION_BYTES)
    extension = rest.substr(dot);
  // The stem gets what the extension leaves: a 300 byte name ending in ".pdf" keeps at most 251
  // bytes of stem plus 4. It can come out slightly shorter when a multi-byte character straddles
  // the cut.
  std::string out(
      utf8_truncate_bytes(rest.substr(0, rest.size() - extension.size()), MAX_SAVED_NAME_BYTES - extension.size()));
  out += extension;
  return out;
}

// All or nothing: the first path that fails ends the check with its notice, and the files accepted
// before it are discarded.
std::variant<std::vector<PickedFile>, std::string> check_attachment_paths(const std::vector<std::string>& paths) {
  if (paths.empty() || paths.size() > MAX_PICKED_FILES) return std::string(NOTICE_PICK_COUNT);
  std::vector<PickedFile> files;
  for (const auto& path : paths) {
    std::string name = utf8_file_name(path);
    // Opened, not only looked at: a file the upload could not read fails here.
    const std::optional<std::uint64_t> readable = readable_file_size(path);
    if (!readable) return std::string(NOTICE_PICK_UNREADABLE);
    if (name.empty() || name.size() > MAX_PICKED_NAME_BYTES) return std::string(NOTICE_PICK_NAME);
    const std::uint64_t size = *readable;
    if (size < 1 || size > MAX_TRANSFER_BYTES) return size_notice(name);
    // The bytes stay empty because a file from disk is passed on by its path.
    files.push_back(PickedFile{name, path, {}, size});
  }
  return files;
}

void pick_attachments(AppState& app, const std::vector<std::string>& paths) {
  auto checked = check_attachment_paths(paths);
  if (auto* notice = std::get_if<std::string>(&checked)) {
    set_notice(app, *notice);
    return;
  }
  // A pick from disk never shows the picture pasted before it.
  if (app.upload_preview) {
    app.textures.remove(UPLOAD_PREVIEW_TEXTURE);
    app.upload_preview.reset();
  }
  open_upload_dialog(app, std::move(std::get<std::vector<PickedFile>>(checked)));
}

void drop_attachments(AppState& app, const std::vector<std::string>& paths) {
  // An open dialog blocks drops, as a new pick would replace app.uploads and the dialog data
  // beneath it.
  if (paths.empty() || !app.is_online || !app.dialog_kind.empty()) return;
  if (!has_room_permission(app, app.current_room, PERM_SEND | PERM_ATTACH)) return;
  pick_attachments(app, paths);
}

void pick_attachments_from_dialog(AppState& app) {
  std::vector<std::string> paths = app.controls.desktop->file_dialog().open_files(ATTACH_FILES_DIALOG_TITLE);
  if (!paths.empty()) pick_attachments(app, paths);
}

void open_upload_dialog(AppState& app, std::vector<PickedFile> files) {
  if (!app.is_online || app.current_room == 0 || !has_room_permission(app, app.current_room, PERM_ATTACH)) {
    set_notice(app, NOTICE_NO_ATTACH);
    return;
  }
  // An open thread takes precedence over a chosen reply: in thread 12 with message 40 as the
  // target, the upload answers 12. With neither, reply is 0.
  std::int64_t reply =
      app.thread_root != 0 ? app.thread_root : json_as_i64(json_at(app.reply_target, "id")).value_or(0);
  app.uploads = std::move(files);
  // The room is stored with the dialog, so the files go to the room it was opened for even if
  // current_room changes meanwhile.
  open_dialog(app, "upload", nlohmann::json{{"reply", reply}, {"room", app.current_room}});
}

void start_transfer(AppState& app, std::int64_t room, std::string name, std::uint64_t size, TransferRequest request) {
  if (!app.is_online || size < 1 || size > MAX_TRANSFER_BYTES || app.transfers.size() >= MAX_TRANSFERS) {
    set_notice(app, NOTICE_NO_TRANSFER);
    return;
  }
  // The record is shared: the queued job and the transfers list both hold it.
  auto job = std::make_shared<TransferJob>();
  job->name = std::move(name);
  job->room = room;
  job->size = size;
  // Must be read before the request is moved into the job below.
  job->is_download = std::holds_alternative<DownloadRequest>(request);
  if (!queue_job(app, make_transfer_job(std::move(request), job))) {
    set_notice(app, QUEUE_FULL_RETRY_TEXT);
    return;
  }
  // Listed only after the queue took the job, so a refused one doesn't use up one of the
  // MAX_TRANSFERS places.
  app.transfers.push_back(std::move(job));
}

void draw_attachment(AppState& app, const nlohmann::json& message) {
  const std::string file(json_str(message, "file"));
  const std::string filename(json_str(message, "filename"));
  // A negative size becomes 0 before the cast, which would otherwise turn -1 into a huge number.
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(json_i64(message, "size"), 0));
  if (file.empty()) return;
  switch (attachment_kind(filename, size)) {
    case AttachmentKind::voice_message:
      draw_voice_player(app, file);
      break;
    case AttachmentKind::image:
      draw_image_preview(app, file, message);
      break;
    case AttachmentKind::file:
      break;
  }
  draw_file_row(app, file, filename, size);
}
