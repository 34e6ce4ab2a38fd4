/*
 * Edits one working copy, app.dialog_data, for both the account profile and the profile of a
 * single space, and paints the card header from a record it is given. Each row of controls reads
 * its current choice from the copy and writes a click back into it, so nothing is sent before a
 * button at the bottom is pressed. The name and the bio are kept apart in dialog_texts[0] and [1]
 * and join the rest only in profile_save_request.
 */
#include "dialogs/profile_editor.h"

#include <string>

#include "base/json_access.h"
#include "base/utf8.h"
#include "imgui.h"
#include "media/image_picker.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {
constexpr float BANNER_HEIGHT = 105.0f;
constexpr float BANNER_ROUNDING = 12.0f;
// Width over height of a banner picture. It agrees with the size asked of the picker, 720 / 240 =
// 3, so change them together.
constexpr float BANNER_ASPECT = 3.0f;
constexpr float SKY_ASPECT = 1.778f;
constexpr float AVATAR_LEFT = 51.0f;
// The rim is 5 wider than the picture's radius of 38, which leaves a visible border. With the
// centre at 51 it begins 8 from the left edge of the banner.
constexpr float AVATAR_RIM_RADIUS = 43.0f;
constexpr float AVATAR_SIZE = 76.0f;
constexpr float AVATAR_RADIUS = 38.0f;
constexpr float AVATAR_LETTER_SIZE = 30.0f;
constexpr float NAME_SIZE = 21.0f;
constexpr float LOGIN_SIZE = 13.0f;
constexpr float SPACE_NOTE_SIZE = 14.0f;
constexpr float IMAGE_BUTTON_WIDTH = 126.0f;
constexpr float PRESET_SIZE = 41.0f;
constexpr float PRESET_ROUNDING = 21.0f;
constexpr float SWATCH_SIZE = 30.0f;
constexpr float SWATCH_RADIUS = 13.0f;
constexpr float CHECK_SIZE = 16.0f;
constexpr int PRESET_COUNT = 8;
constexpr std::uint32_t AVATAR_PICK = 224;
constexpr std::uint32_t BANNER_PICK_WIDTH = 720, BANNER_PICK_HEIGHT = 240;
// The index of a name is the value stored under "decor", so reordering the names would change the
// meaning of saved profiles.
constexpr const char* DECOR_NAMES[] = {"Нет", "Орбита", "Мята", "Закат"};

// Cuts on a character boundary: a Cyrillic initial takes two bytes, and taking one would leave
// broken UTF-8.
std::string first_character(const std::string& text) {
  if (text.empty()) return {};
  return text.substr(0, utf8_prefix_bytes(text, 1));
}

// When no picture comes back, the key keeps its old value. The data must already be an object or
// null, since indexing another JSON type by key throws; draw_profile_editor sees to that.
void pick_into(AppState& app, const char* key, std::uint32_t width, std::uint32_t height) {
  if (auto picture = pick_image_file(app.controls.desktop->file_dialog(), width, height)) app.dialog_data[key] = *picture;
}
}  // namespace

// The mask keeps the index within the eight colours for any integer: 9 gives 1 and -1 gives 7.
ImU32 profile_disc_color(const Json& record) { return MEMBER_COLORS[json_i64(record, "color") & 7]; }

// Works on its own copy of the data, so the dialog's copy stays as it was. The four keys are set
// last and replace any of the same name; all other fields, such as "avatar", "color" or "status",
// go along unchanged.
Json profile_save_request(Json data, bool guild, std::int64_t space, const std::string& name, const std::string& bio) {
  if (!data.is_object()) data = Json::object();
  data["t"] = guild ? "guild_profile" : "profile";
  data["space"] = space;
  data["name"] = name;
  data["bio"] = bio;
  return data;
}

void draw_profile_card_header(AppState& app, const Json& record, float width) {
  ImDrawList* draw_list = ImGui::GetWindowDrawList();
  // Read before the Dummy, which moves the cursor below the strip. The painting uses absolute
  // positions and takes no room in the layout, so the Dummy reserves it.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ImRect strip(top, ImVec2(top.x + width, top.y + BANNER_HEIGHT));
  ImGui::Dummy(ImVec2(width, BANNER_HEIGHT));
  // The record's own banner comes first, then the "sky" texture; with neither loaded the strip
  // stays unpainted.
  if (auto banner = emote_texture(app, json_text(record, "banner")))
    paint_texture_cover(draw_list, banner->imgui_id(), BANNER_ASPECT, strip, BANNER_ROUNDING);
  else if (const Texture* sky = app.textures.find("sky"))
    paint_texture_cover(draw_list, sky->imgui_id(), SKY_ASPECT, strip, BANNER_ROUNDING);

  // The centre lies on the lower edge of the banner, so half of the avatar hangs below it. The
  // add_space further down clears that half before the name is written.
  const ImVec2 centre(strip.Min.x + AVATAR_LEFT, strip.Max.y);
  // Painted before the avatar, which then covers all but the border.
  draw_list->AddCircleFilled(centre, AVATAR_RIM_RADIUS, PROFILE_AVATAR_RIMS[CURRENT_THEME & 3]);
  if (auto avatar = emote_texture(app, json_text(record, "avatar"))) {
    const ImRect square(ImVec2(centre.x - AVATAR_RADIUS, centre.y - AVATAR_RADIUS),
                        ImVec2(centre.x + AVATAR_RADIUS, centre.y + AVATAR_RADIUS));
    paint_texture(draw_list, avatar->imgui_id(), square, AVATAR_RADIUS);
  } else {
    draw_list->AddCircleFilled(centre, AVATAR_RADIUS, profile_disc_color(record));
    paint_bold_text(draw_list, centre.x, centre.y, first_character(json_text(record, "name")), AVATAR_LETTER_SIZE,
                    TEXT_BRIGHT);
  }
  paint_avatar_ring(draw_list, centre.x, centre.y, AVATAR_SIZE, json_i64(record, "decor"));
  add_space(AVATAR_RIM_RADIUS);
  label(bold_text_cloned(json_text(record, "name"), NAME_SIZE, TEXT_BRIGHT));
  label(sized_text("@" + json_text(record, "login"), LOGIN_SIZE, TEXT_MUTED));
}

void draw_profile_image_buttons(AppState& app) {
  if (themed_button("Аватар / GIF", theme_surface_color(), IMAGE_BUTTON_WIDTH))
    pick_into(app, "avatar", AVATAR_PICK, AVATAR_PICK);
  ImGui::SameLine();
  if (themed_button("Баннер", theme_surface_color(), IMAGE_BUTTON_WIDTH))
    pick_into(app, "banner", BANNER_PICK_WIDTH, BANNER_PICK_HEIGHT);
  ImGui::SameLine();
  if (themed_button("Сбросить", theme_surface_color(), IMAGE_BUTTON_WIDTH)) {
    if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
    app.dialog_data["avatar"] = "";
    app.dialog_data["banner"] = "";
  }
}

void draw_preset_avatars(Json& data, TextureCache& textures) {
  for (int i = 0; i < PRESET_COUNT; ++i) {
    if (i > 0) ImGui::SameLine();
    // The same string names the texture and is stored as the avatar, "pet0" to "pet7".
    const std::string name = "pet" + std::to_string(i);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // All the buttons share one label, so the index is what gives each its own ImGui ID.
    ImGui::PushID(i);
    const bool clicked = ImGui::InvisibleButton("##preset", ImVec2(PRESET_SIZE, PRESET_SIZE));
    ImGui::PopID();
    // The picture is painted over an invisible button, so a preset whose texture is not found
    // still keeps its place and can be clicked.
    if (const Texture* pet = textures.find(name))
      paint_texture(ImGui::GetWindowDrawList(), pet->imgui_id(),
                    ImRect(at, ImVec2(at.x + PRESET_SIZE, at.y + PRESET_SIZE)), PRESET_ROUNDING);
    if (clicked) {
      if (!data.is_object()) data = Json::object();
      data["avatar"] = name;
    }
  }
}

void draw_decor_picker(Json& data) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Рамка");
  const std::int64_t decor = json_i64(data, "decor");
  for (int i = 0; i < 4; ++i) {
    ImGui::SameLine();
    // A Selectable without a size takes the rest of the line and would leave no room for the next
    // name.
    const ImVec2 size = ImGui::CalcTextSize(DECOR_NAMES[i]);
    if (ImGui::Selectable(DECOR_NAMES[i], decor == i, 0, size)) {
      if (!data.is_object()) data = Json::object();
      data["decor"] = i;
    }
  }
}

void draw_color_picker(Json& data) {
  const Json& color = json_at(data, "color");
  const std::int64_t chosen = color.is_number_integer() ? json_i64(data, "color") : 0;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(i);
    const bool clicked = ImGui::InvisibleButton("##swatch", ImVec2(SWATCH_SIZE, SWATCH_SIZE));
    ImGui::PopID();
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + SWATCH_SIZE / 2, at.y + SWATCH_SIZE / 2);
    // A disc of radius 13 in a square of 30 leaves 2 free on each side; the whole square reacts to
    // clicks.
    draw_list->AddCircleFilled(centre, SWATCH_RADIUS, MEMBER_COLORS[i]);
    if (chosen == i) paint_icon(draw_list, centre.x, centre.y, "check", CHECK_SIZE, TEXT_BRIGHT);
    if (clicked) {
      if (!data.is_object()) data = Json::object();
      data["color"] = i;
    }
  }
}

void draw_profile_editor(AppState& app, const DialogFrame& frame, bool guild) {
  // Comes before every row, because the image picker and the status line below write by key
  // without checking the type.
  if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
  draw_profile_card_header(app, frame.data, frame.width);
  if (guild)
    label(sized_text("Видно только на сервере «" + json_text(frame.space, "name") + "»", SPACE_NOTE_SIZE,
                     theme_accent_color()));
  draw_profile_image_buttons(app);
  draw_preset_avatars(app.dialog_data, app.textures);
  draw_decor_picker(app.dialog_data);
  draw_color_picker(app.dialog_data);
  captioned_field("Имя", app.dialog_texts[0], "Ваше имя", false);
  // The field edits a std::string, so the status is copied out and written back each time the form
  // is drawn. The request therefore carries a "status" even when nothing was typed.
  std::string status = json_text(app.dialog_data, "status");
  captioned_field("Статус", status, "Что сейчас делаете?", false);
  app.dialog_data["status"] = status;
  captioned_field("О себе", app.dialog_texts[1], "До 200 символов", false);
  if (themed_button("Сохранить профиль", theme_accent_strong_color(), frame.width)) {
    send_and_close_dialog(
        app, profile_save_request(app.dialog_data, guild, app.current_space, app.dialog_texts[0], app.dialog_texts[1]));
    // The dialog has just been closed, so the reset button must not be drawn or act in the same
    // pass.
    return;
  }
  if (guild && themed_button("Вернуть общий профиль", theme_surface_color(), frame.width))
    send_and_close_dialog(app, own_profile_reset_request(app.current_space));
}
