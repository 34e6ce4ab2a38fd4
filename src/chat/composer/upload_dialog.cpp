/*
 * Draws the upload dialog afresh each frame from app.uploads, app.dialog_data and the caption in
 * app.dialog_texts[0], which ImGui edits in place. A frame runs in a fixed order: file rows first,
 * since they may shorten the list, then the caption, then upload_rule on the count that is left. A
 * click on the enabled send button passes everything to send_picked_files, which starts the
 * transfers and resets the shared dialog state.
 */
#include "chat/composer/upload_dialog.h"

#include <cstdio>

#include "imgui.h"
#include "imgui_stdlib.h"
#include "base/byte_size_text.h"

#include "state/permissions.h"
#include "chat/messages/attachment.h"
#include "state/dialog_state.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr float ROW_HEIGHT = 29;
constexpr float CAPTION_PADDING = 12;

void draw_file_rows(AppState& app, float width) {
  // The index is only noted here and erased after the loop, because erasing inside it would shift
  // the later files under the indices still to be drawn.
  std::optional<std::size_t> removed;
  for (std::size_t i = 0; i < app.uploads.size(); ++i) {
    const PickedFile& file = app.uploads[i];
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::string shown = ellipsize(file.name, 28);
    const ImVec2 name_size = measure_text(FontFamily::bold, 14, shown);
    ImGui::Dummy(ImVec2(std::max(name_size.x, 1.0f), ROW_HEIGHT));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", file.name.c_str());
    draw_text(draw, FontFamily::bold, 14, ImVec2(row.x, row.y + (ROW_HEIGHT - name_size.y) / 2), TEXT_BRIGHT, shown);
    // The remove button is a square at the right end of the row, and the size text ends 8 pixels
    // before it: with width 400 the square spans 371 to 400 and the text ends at 363.
    const ImRect remove(ImVec2(row.x + width - ROW_HEIGHT, row.y), ImVec2(row.x + width, row.y + ROW_HEIGHT));
    const std::string size = byte_size_text(file.size);
    const ImVec2 size_extent = measure_text(FontFamily::regular, 13, size);
    draw_text(draw, FontFamily::regular, 13,
              ImVec2(remove.Min.x - 8 - size_extent.x, row.y + (ROW_HEIGHT - size_extent.y) / 2), TEXT_MUTED, size);
    if (icon_button(remove, "x", "Убрать из списка", TEXT_MUTED) && !removed) removed = i;
    ImGui::PopID();
  }
  if (removed) app.uploads.erase(app.uploads.begin() + static_cast<std::ptrdiff_t>(*removed));
}

void draw_caption(AppState& app, float width) {
  std::string& caption = app.dialog_texts[0];
  const float height = ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InputTextMultiline("##caption", &caption, ImVec2(std::max(width - CAPTION_PADDING, 1.0f), height));
  // The limit counts characters while resize takes bytes, so the character count is first turned
  // into a byte length.
  if (utf8_length(caption) > UPLOAD_CAPTION_MAX_CHARS)
    caption.resize(utf8_prefix_bytes(caption, UPLOAD_CAPTION_MAX_CHARS));
  // The hint is painted over the empty field at its frame padding, where typed text would begin,
  // and it never becomes part of the caption.
  if (caption.empty()) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, ImGui::GetFontSize(), ImVec2(at.x + pad.x, at.y + pad.y),
              TEXT_MUTED, "Подпись к первому файлу");
  }
}

}  // namespace

// Slow mode is tested first, so two files there are refused even with no transfer running.
// Otherwise 3 files with 2 running transfers make 5 and pass, while 3 with 3 make 6 and must wait.
UploadRule upload_rule(std::size_t files, std::size_t active_transfers, bool slow_mode) {
  if (slow_mode && files > 1) return {UPLOAD_SLOW_MODE_TEXT, true, false};
  if (files + active_transfers <= UPLOAD_MAX_FILES_AND_TRANSFERS) return {UPLOAD_ALLOWED_TEXT, false, true};
  return {UPLOAD_WAIT_TEXT, false, false};
}

void send_picked_files(AppState& app, std::int64_t room, std::int64_t reply, std::string caption) {
  // The list is taken out of the app state first, so the loop owns its files and the dialog has
  // none left.
  std::vector<PickedFile> files = std::move(app.uploads);
  app.uploads.clear();
  bool first = true;
  for (auto& file : files) {
    std::string body = first ? std::move(caption) : std::string();
    first = false;
    // Name and size are copied because file.name is needed again for the request built in the same
    // call.
    std::string name = file.name;
    std::uint64_t size = file.size;
    start_transfer(app, room, std::move(name), size,
                   UploadRequest{file.name, std::move(file.path), std::move(file.bytes), std::move(body), reply});
  }
  app.dialog_texts[0].clear();
  close_dialog(app);
  // A null target keeps the next message from being sent as a reply to the same one.
  app.reply_target = nlohmann::json();
}

void draw_upload_dialog(AppState& app, float width) {
  if (app.uploads.empty()) {
    close_dialog(app);
    return;
  }
  // A missing or negative room becomes 0, which can_send below refuses.
  const std::int64_t room = std::max<std::int64_t>(json_i64(app.dialog_data, "room"), 0);
  const std::int64_t reply = json_i64(app.dialog_data, "reply");
  const nlohmann::json& record = find_by_id(app.server_state, "rooms", room);

  std::string heading = "# " + std::string(json_str(record, "name"));
  if (reply >= 1) heading += " · в ответ на сообщение";
  label(sized_text(heading, 14, theme_accent_color()));

  if (app.upload_preview && app.upload_preview->id != 0) {
    const Texture& preview = *app.upload_preview;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(float(preview.width), float(preview.height));
    // The picture gets a margin of 4 pixels on each side, hence 8 more in both directions.
    ImGui::Dummy(size + ImVec2(8, 8));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRect(at, at + size + ImVec2(8, 8), theme_color(ThemeRole::separator), 8);
    paint_texture(draw, preview.imgui_id(), ImRect(at + ImVec2(4, 4), at + ImVec2(4, 4) + size), 6);
  }

  draw_file_rows(app, width);
  // Checked again because the rows may just have removed the last file.
  if (app.uploads.empty()) {
    close_dialog(app);
    return;
  }
  draw_caption(app, width);
  const bool slow_mode = json_i64(record, "slow") >= 1 && !has_room_permission(app, room, PERM_MODERATE_MESSAGES);
  const UploadRule rule = upload_rule(app.uploads.size(), app.transfers.size(), slow_mode);
  label(sized_text(rule.text, 13, rule.slow_mode_refusal ? COLOR_RED : TEXT_MUTED));
  const bool can_send = rule.allowed && app.is_online && room >= 1;
  ImGui::BeginDisabled(!can_send);
  const bool send = themed_button("Отправить файлы", theme_accent_strong_color(), width);
  ImGui::EndDisabled();
  // The moved-from caption slot is cleared by send_picked_files, so no later code depends on its
  // state.
  if (send && can_send) send_picked_files(app, room, reply, std::move(app.dialog_texts[0]));
}
