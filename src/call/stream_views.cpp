/*
 * Applies a choice of watched streams and draws the controls around them. The choice lives in
 * app.watched_user, whose picture is the texture "screen", and app.watched_extras, whose pictures
 * are "stream-<id>". A tile click or the switcher's menu edits these fields first and then calls
 * the watch hook. watch_stream brings decoders, sound, textures and the service in line with the
 * fields, so it must run after they change. stop_watching_streams clears the choice and tears the
 * same things down.
 */
#include "call/stream_views.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/voice_engine.h"
#include "base/json_access.h"
#include "call/view_closures.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/decoder_choice.h"
#include "state/texture_rules.h"
#include "ui/fonts.h"
#include "ui/layout_widgets.h"
#include "ui/setting_rows.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/theme_call.h"
#include "ui/video_picture.h"
#include "ui/widgets.h"

namespace {
constexpr float TILE_ROUNDING = 7;
constexpr float TILE_PICTURE_ROUNDING = 5;
constexpr float TILE_BAND_HEIGHT = 25;
constexpr ImU32 TILE_BAND_FILL = STREAM_TILE_BAND_FILL;
constexpr float VOLUME_SLIDER_WIDTH = 104;
constexpr float VOLUME_TEXT_SIZE = 13;
// The buttons are exactly as high as the head row, so they need no centring and the other pieces
// are centred against them.
constexpr float WINDOW_OPTION_BUTTON = WATCH_HEAD_HEIGHT;
constexpr std::size_t WATCH_HEAD_NAME_CHARS = 16;
constexpr float WAITING_TEXT_SIZE = 14;
constexpr const char* WAITING_FOR_STREAM = "Ожидание трансляции…";

// The texture key of an extra stream. The main stream uses the fixed key "screen", so a change of
// role means a rename.
std::string stream_name(std::int64_t id) { return "stream-" + std::to_string(id); }

// With no presence record the answer is false, and the tile then reads as connecting, not paused.
bool is_paused(const AppState& app, std::int64_t user) {
  const ModelPresence* person = app.model.presence_of(user);
  return person && person->paused;
}

std::string person_name(const AppState& app, std::int64_t user) {
  const ModelLook* look = app.model.look(user, app.current_space);
  return look ? look->name : std::string();
}

}  // namespace

// [SECTION] watching

void watch_stream(AppState& app) {
  const std::int64_t watched = app.watched_user;
  // The return value is the user watched before this call, and the texture moves below depend on
  // it. It may be empty, which is handled like a change of main stream.
  const std::optional<std::int64_t> previous = hand_watched_screens_to_decoders(app);
  if (app.voice_engine) set_watched_stream(*app.voice_engine, watched);
  // When only the extras changed, the main stream keeps its texture and its measured frame rate.
  if (!previous || *previous != watched) {
    app.watched_fps = WatchedFps{};
    TextureCache& textures = app.textures;
    // Tells whether the old main stream lives on as a tile. If it does, its picture is kept under
    // the tile's key; otherwise it is removed.
    const bool previous_is_extra =
        previous && *previous > 0 &&
        std::find(app.watched_extras.begin(), app.watched_extras.end(), *previous) != app.watched_extras.end();
    if (previous_is_extra) textures.rename("screen", stream_name(*previous));
    else textures.remove("screen");
    // "screen" has to be vacated before the new main stream's picture takes that key. Example: the
    // main goes from 5 to 7 while 5 becomes an extra, so "screen" becomes "stream-5" and then
    // "stream-7" becomes "screen". Both pictures stay up through the swap.
    textures.rename(stream_name(watched), "screen");
  }
  // Runs after the renames, because before them the new main stream's picture would still be under
  // a "stream-" key that is no longer among the extras.
  drop_stream_textures_except(app.textures, app.watched_extras);
  send_request(app, watch_request(watched, app.watched_extras));
}

void stop_watching_streams(AppState& app) {
  // Must come before the fields are cleared, since the test reads watched_user. User 0 in the
  // request stands for watching nobody.
  if (app.call_room != 0 && app.watched_user > 0) send_request(app, make_request("watch", Json{{"user", 0}}));
  app.watched_user = 0;
  app.watched_extras.clear();
  app.watched_fps = WatchedFps{};
  app.popped_out = false;
  if (app.voice_engine) set_watched_stream(*app.voice_engine, 0);
  drop_stream_textures(app.textures);
  // Called once the choice is empty, so that the decoders are given the cleared state. The
  // previous user it returns is of no use here.
  hand_watched_screens_to_decoders(app);
}


// [SECTION] extra stream tiles

float extra_tile_width(float width, std::size_t count, float item_spacing) {
  if (count == 0) return 0;
  // Two gaps are set aside whatever the count, which is what a full strip of three tiles needs.
  // With width 500 and spacing 8, three tiles get 484 / 3 = 161.3 each; with width 600 the result
  // 194.7 is cut to 186.
  return std::min((width - 2 * item_spacing) / static_cast<float>(count), EXTRA_TILE_MAX_WIDTH);
}

void swap_primary_with_extra(AppState& app, std::size_t index) {
  if (index >= app.watched_extras.size()) return;
  // Changes only the record; the caller must run the watch hook afterwards for the swap to take
  // effect.
  std::swap(app.watched_user, app.watched_extras[index]);
  // If there was no main stream, the swap has put its 0 among the extras, and a 0 is not a stream.
  // {0; 7, 9} with index 0 becomes main 7 and extras {9}.
  std::erase(app.watched_extras, 0);
}

void draw_extra_stream_tile(AppState& app, float w, std::optional<std::size_t>& clicked) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float h = EXTRA_TILE_HEIGHT;
  for (std::size_t i = 0; i < app.watched_extras.size(); ++i) {
    const std::int64_t id = app.watched_extras[i];
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button of zero size, so a very narrow strip still gets a width
    // of 1.
    const bool pressed = ImGui::InvisibleButton("extra-stream", ImVec2(std::max(w, 1.0f), h));
    const bool hovered = ImGui::IsItemHovered();
    const ImRect tile(at, ImVec2(at.x + w, at.y + h));
    draw->AddRectFilled(tile.Min, tile.Max, theme_background_color(), TILE_ROUNDING);
    if (const Texture* picture = app.textures.find(stream_name(id));
        picture && picture->width > 0 && picture->height > 0) {
      // The smaller ratio fits the whole picture in the tile without distortion: 1920 × 1080 in
      // 186 × 98 gives min(0.097, 0.091), so about 174 × 98, centred with the tile's background
      // left at the sides.
      const float scale = std::min(w / static_cast<float>(picture->width), h / static_cast<float>(picture->height));
      const float pw = static_cast<float>(picture->width) * scale, ph = static_cast<float>(picture->height) * scale;
      const ImVec2 c = tile.GetCenter();
      paint_video_texture(draw, *picture,
                          ImRect(ImVec2(c.x - pw / 2, c.y - ph / 2), ImVec2(c.x + pw / 2, c.y + ph / 2)), ImVec2(0, 0),
                          ImVec2(1, 1), TILE_PICTURE_ROUNDING);
    } else {
      const ImVec2 c = tile.GetCenter();
      paint_bold_text(draw, c.x, c.y, is_paused(app, id) ? "Пауза" : "Подключение…", 13, TEXT_MUTED);
    }
    draw->AddRectFilled(ImVec2(tile.Min.x, tile.Max.y - TILE_BAND_HEIGHT), tile.Max, TILE_BAND_FILL, 4);
    // Allows about 9 units per character: a tile 186 wide shows up to 20.
    const std::string name = ellipsize(person_name(app, id), static_cast<std::size_t>(std::floor(w / 9)));
    const ImVec2 size = measure_text(FontFamily::bold, 13, name);
    draw_text(draw, FontFamily::bold, 13, ImVec2(tile.Min.x + 9, tile.Max.y - 13 - size.y / 2), TEXT_BRIGHT, name);
    if (hovered) {
      draw->AddRect(tile.Min, tile.Max, theme_accent_color(), TILE_ROUNDING, 0, 1.5f);
      ImGui::SetTooltip("%s", "Сделать основным и переключить звук");
    }
    // Only noted here. Swapping now would change watched_extras while the loop is still walking
    // it.
    if (pressed) clicked = i;
    ImGui::PopID();
  }
}

void draw_extra_stream_tiles(AppState& app, float width) {
  if (app.watched_extras.empty()) return;
  add_space(5);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  std::optional<std::size_t> clicked;
  draw_extra_stream_tile(app, extra_tile_width(width, app.watched_extras.size(), spacing), clicked);
  // The strip is complete at this point, so the list can be reordered.
  if (clicked) {
    swap_primary_with_extra(app, *clicked);
    app.controls.call->watch_stream(app);
  }
}

// [SECTION] stream controls

void draw_stream_volume_slider(AppState& app) {
  // The write at the end needs an object; anything else is replaced by an empty one, and the
  // volume then starts from its default.
  if (!app.settings.is_object()) app.settings = Json::object();
  std::int64_t value = json_i64_clamped(app.settings, "stream_volume", STREAM_VOLUME_DEFAULT, 0, STREAM_VOLUME_MAX);
  // The house slider with its value after it, where the handle cannot cover
  // it; the widest value keeps the row from moving while it is dragged.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // "200 %" is the widest text the range allows. The slider gets what remains: if that text
  // measures 36 and the spacing is 8, the slider is 104 - 36 - 8 = 60 wide.
  const float value_width = measure_text(FontFamily::regular, VOLUME_TEXT_SIZE, "200 %").x;
  const float left = ImGui::GetCursorScreenPos().x, top = ImGui::GetCursorScreenPos().y;
  const float height = ImGui::GetFrameHeight();
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos(
      ImVec2(ImGui::GetCursorScreenPos().x, top + std::max(height - SLIDER_CONTROL_HEIGHT, 0.0f) / 2));
  const bool changed = draw_slider_control("##stream-volume", value, 0, STREAM_VOLUME_MAX, 1,
                                           std::max(VOLUME_SLIDER_WIDTH - value_width - spacing, 1.0f));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Громкость трансляции");
  const std::string shown = std::to_string(value) + " %";
  ImGui::SameLine(0, spacing);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x,
                                   top + (height - measure_text(FontFamily::regular, VOLUME_TEXT_SIZE, shown).y) / 2));
  label(sized_text(shown, VOLUME_TEXT_SIZE, TEXT_MUTED));
  // Back to the group's corner to lay one fixed-size item over slider and text, so the group
  // reaches the full width even when the value is short and the next control stays in place.
  ImGui::SetCursorScreenPos(ImVec2(left, top));
  ImGui::Dummy(ImVec2(VOLUME_SLIDER_WIDTH, height));
  ImGui::EndGroup();
  if (!changed) return;
  app.settings["stream_volume"] = value;
  // The setting is in percent and the engine takes a factor: 90 becomes 0.9 and 200 becomes 2.0.
  if (app.voice_engine) set_stream_volume(*app.voice_engine, static_cast<float>(value) * 0.01f);
}

void draw_stream_switcher(AppState& app) {
  const std::vector<std::int64_t> sharers = collect_room_sharers(app);
  // With a single sharer there is nothing to choose between.
  if (sharers.size() < 2) return;
  // The main stream counts as one and the 4 is that plus MAX_EXTRA_STREAMS, so two extras show as
  // 3/4. The literal has to follow if that constant changes.
  const std::string label = "Эфиры · " + std::to_string(1 + app.watched_extras.size()) + "/4";
  if (ImGui::Button(label.c_str())) ImGui::OpenPopup("stream-switcher");
  if (ImGui::BeginPopup("stream-switcher")) {
    draw_stream_choice_menu(app, sharers);
    ImGui::EndPopup();
  }
}

// The pieces of the head share one row of the window options' height, each
// centred on it.
void align_in_head_row(float row_top, float item_height) {
  // An item 19 high starts 5 below the row's top; one taller than the row starts at the top
  // instead of above it. Only y is changed, so call it after SameLine has set x.
  ImGui::SetCursorScreenPos(
      ImVec2(ImGui::GetCursorScreenPos().x, row_top + std::max(WINDOW_OPTION_BUTTON - item_height, 0.0f) / 2));
}

void draw_watch_screen_list(AppState& app) {
  // Read once, before any piece is drawn, because each piece is shifted down by its own amount and
  // the cursor's y no longer gives the row's top.
  const float top = ImGui::GetCursorScreenPos().y;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const std::string name = ellipsize(person_name(app, app.watched_user), WATCH_HEAD_NAME_CHARS);
  align_in_head_row(top, measure_text(FontFamily::bold, 15, name).y);
  label(bold_text_owned(name, 15, TEXT_BRIGHT));
  if (collect_room_sharers(app).size() >= 2) {
    ImGui::SameLine(0, 2 * spacing);
    align_in_head_row(top, ImGui::GetFrameHeight());
    draw_stream_switcher(app);
  }
  if (const Texture* screen = app.textures.find("screen")) {
    const std::string line = stream_picture_line(screen->width, screen->height, app.watched_fps.fps);
    ImGui::SameLine(0, 2 * spacing);
    align_in_head_row(top, measure_text(FontFamily::regular, 13, line).y);
    label(sized_text(line, 13, TEXT_MUTED));
  }
  ImGui::SameLine(0, 2 * spacing);
  // draw_stream_window_options takes its own top from the cursor, so the cursor must be back at
  // the row's top.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
  draw_stream_window_options(app);
}

std::string stream_picture_line(int width, int height, int fps) {
  std::string line = std::to_string(width) + " × " + std::to_string(height);
  // No rate before one is measured, nor while a still picture sends nothing.
  if (fps > 0) line += "   ·   " + std::to_string(fps) + " к/с";
  return line;
}

void draw_stream_window_options(AppState& app) {
  const float top = ImGui::GetCursorScreenPos().y;
  const ImVec2 size(WINDOW_OPTION_BUTTON, WINDOW_OPTION_BUTTON);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The dummy reserves the place in the layout; the button is then drawn and tested on that same
  // rectangle.
  ImGui::Dummy(size);
  if (icon_button(ImRect(at, at + size), "picture-in-picture-2", "В отдельном окне", TEXT_BRIGHT)) {
    app.popped_out = true;
    close_dialog(app);
  }
  ImGui::SameLine();
  align_in_head_row(top, ImGui::GetFrameHeight());
  draw_stream_volume_slider(app);
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
  const ImVec2 sound = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  icon_button(ImRect(sound, sound + size), "volume-2", "Звук трансляции", TEXT_MUTED);
}

float waiting_for_stream_height() {
  // Must add up the same pieces that draw_waiting_for_stream stacks: the spinner, ImGui's gap
  // between two items and one line of text. Change both together.
  return SPINNER_SIZE + ImGui::GetStyle().ItemSpacing.y +
         measure_text(FontFamily::regular, WAITING_TEXT_SIZE, WAITING_FOR_STREAM).y;
}

void draw_waiting_for_stream() {
  // Both pieces centred in the width given.
  const float width = ImGui::GetContentRegionAvail().x;
  const float left = ImGui::GetCursorScreenPos().x;
  // When the space is narrower than the piece, the clamp keeps it at the left edge instead of
  // pushing it out to the left.
  ImGui::SetCursorScreenPos(ImVec2(left + std::max(width - SPINNER_SIZE, 0.0f) / 2, ImGui::GetCursorScreenPos().y));
  add_spinner();
  const float text_width = measure_text(FontFamily::regular, WAITING_TEXT_SIZE, WAITING_FOR_STREAM).x;
  ImGui::SetCursorScreenPos(ImVec2(left + std::max(width - text_width, 0.0f) / 2, ImGui::GetCursorScreenPos().y));
  label(sized_text(WAITING_FOR_STREAM, WAITING_TEXT_SIZE, TEXT_MUTED));
}
