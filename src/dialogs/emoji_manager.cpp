/*
 * Lets the user pick a picture, preview it and add it under a short name, and lists the emoji the
 * space already has. The picked picture waits in app.dialog_data["image"] between frames and the
 * name in app.dialog_texts[0]. Both adding and deleting send a request and close the dialog.
 */
#include "dialogs/emoji_manager.h"

#include "base/json_access.h"
#include "media/image_picker.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
// Emoji pictures are made at this size (an animated GIF at 64 x 64 when the file is one).
constexpr std::uint32_t EMOJI_PICTURE_SIZE = 224;
constexpr float PREVIEW_SIZE = 60;
constexpr float ROW_PICTURE_SIZE = 28;
constexpr float ICON_BUTTON = 29;

// One row of the list; true when its delete button was pressed.
bool draw_emoji_manager(AppState& app, const Json& record) {
  // A record whose picture gives no texture still gets its name and delete button.
  if (const auto texture = emote_texture(app, json_text(record, "image"))) {
    ImGui::Image(texture->imgui_id(), ImVec2(ROW_PICTURE_SIZE, ROW_PICTURE_SIZE));
    ImGui::SameLine();
  }
  ImGui::AlignTextToFramePadding();
  label(sized_text(json_text(record, "name"), BODY_TEXT_SIZE, TEXT_NORMAL));
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The button is placed from the right edge: with the cursor at x 100 and 300 free, it spans 371
  // to 400.
  const float right = at.x + ImGui::GetContentRegionAvail().x;
  const ImRect rect(ImVec2(right - ICON_BUTTON, at.y), ImVec2(right, at.y + ICON_BUTTON));
  const bool clicked = icon_button(rect, "trash-2", "Удалить", COLOR_RED);
  ImGui::Dummy(ImVec2(1, ICON_BUTTON));
  return clicked;
}
}  // namespace

std::vector<Json> space_emotes(const Json& emotes, std::int64_t space) {
  std::vector<Json> out;
  if (!emotes.is_array()) return out;
  for (const Json& record : emotes)
    if (json_i64(record, "gid") == space) out.push_back(record);
  return out;
}

void draw_emoji_manager_dialog(AppState& app, const DialogFrame& frame) {
  if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
  captioned_field("Короткое имя", app.dialog_texts[0], "например, cat", false);
  if (themed_button("Выбрать картинку или GIF", theme_surface_color(), frame.width)) {
    // When no picture comes back, the one chosen earlier stays.
    if (auto picture = pick_image_file(app.controls.desktop->file_dialog(), EMOJI_PICTURE_SIZE, EMOJI_PICTURE_SIZE))
      app.dialog_data["image"] = *picture;
  }
  // The add button depends on the preview: without a texture for the chosen picture there is
  // nothing to press.
  if (const auto texture = emote_texture(app, json_text(app.dialog_data, "image"))) {
    ImGui::Image(texture->imgui_id(), ImVec2(PREVIEW_SIZE, PREVIEW_SIZE));
    if (themed_button("Добавить эмодзи", theme_accent_strong_color(), frame.width)) {
      Json request = emote_add_request(app.current_space, app.dialog_texts[0], json_at(app.dialog_data, "image"));
      return send_and_close_dialog(app, std::move(request));
    }
  }
  const std::vector<Json> records = space_emotes(json_at(app.server_state, "emotes"), app.current_space);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The rows share the same button, so the index keeps their ImGui IDs apart.
    ImGui::PushID(static_cast<int>(i));
    const bool remove = draw_emoji_manager(app, records[i]);
    ImGui::PopID();
    if (!remove) continue;
    // The name goes back exactly as the record holds it, null when it has none.
    send_request(app, emote_remove_request(app.current_space, json_at(records[i], "name")));
    // Leaving here limits a frame to one removal.
    return close_dialog(app);
  }
}
