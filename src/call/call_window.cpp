/*
 * Draws the whole call view anew each frame and applies clicks and keys to AppState on the spot.
 * draw_call_window refreshes the own previews, builds the member and tile lists into a Frame,
 * drops a focus whose tile is gone and handles keys; then it fixes the call's right edge and
 * paints header, body, toolbar and chat in that order. The helpers share that Frame, so its lists
 * and edges must be ready before they run. A click can change the focus or end the call in
 * mid-frame, which is why later steps test the state again.
 */
#include "call/call_window.h"

#include <algorithm>
#include <map>

#include "base/json_access.h"
#include "call/call_actions.h"
#include "call/call_layout.h"
#include "call/call_tile.h"
#include "call/stream_views.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/hotkey_codes.h"
#include "state/permissions.h"
#include "state/settings.h"
#include "state/texture_rules.h"
#include "ui/context_state.h"
#include "ui/frame_fingerprint.h"
#include "ui/theme_call.h"
#include "ui/fonts.h"
#include "ui/layout_widgets.h"
#include "ui/test_events.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace {
constexpr float HEADER_HEIGHT = 58;
constexpr float HEADER_BUTTON = 34;
constexpr float BODY_MARGIN = 16;
// Distances from the area's top and bottom edges to the body: an area 700 px high leaves 700 - 63
// - 94 = 543 px for the tiles. The toolbar's centre line, 47, is half of BODY_BOTTOM, so the two
// must change together.
constexpr float BODY_TOP = 63;
constexpr float BODY_BOTTOM = 94;
constexpr float TOOLBAR_CENTRE_FROM_BOTTOM = 47;
// Taken off the grid's height when there are two pages or more: the pager buttons fill the lowest
// 30 px and 8 px stay as a gap.
constexpr float PAGER_SPACE = 38;
// Compared with the width of the call part, without the chat, so a chat beside the call can make
// these header items disappear.
constexpr float WIDE_HEADER = 685;
constexpr float INVITE_HEADER = 770;
constexpr float STREAM_HEAD_GAP = 8;

// Holds references to the caller's objects and lists built for one frame, so it must not be kept
// past the draw_call_window call that made it.
struct Frame {
  AppState& app;
  const CallPainters& painters;
  ImDrawList* draw;
  // x0 to x1 is the whole area; xr is where the call part ends. It starts equal to x1 and is
  // replaced once call_areas has worked out the chat's share.
  float x0, y0, x1, y1, xr;
  std::vector<std::int64_t> members;
  std::vector<CallTile> tiles;
};

// Goes by the selected space, not by the call's room; a space missing from the model gives false.
bool is_conversation(const AppState& app) {
  const ModelSpace* space = app.model.space(app.current_space);
  return space && space->is_conversation();
}

// Blends red, green and blue by t and keeps the alpha of `from`. At t = 0.12 a channel moving from
// 100 towards 200 becomes 112. The clamp holds each result to 8 bits, so that the shift can't
// spill it into the next channel.
ImU32 mix_towards(ImU32 from, ImU32 to, float t) {
  auto channel = [&](int shift) {
    const float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
    return static_cast<ImU32>(std::clamp(a + (b - a) * t, 0.0f, 255.0f)) << shift;
  };
  return channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) | (from & IM_COL32_A_MASK);
}

// Changes the live flag and the stored setting together. Settings that aren't a JSON object are
// replaced with an empty one first, so that the key can be set.
void save_chat_flag(AppState& app, bool open) {
  app.call_chat_shown = open;
  if (!app.settings.is_object()) app.settings = Json::object();
  app.settings["call_chat"] = open;
  save_settings(app);
}

// The fingerprint of the picture each own preview texture holds.
struct OwnPreviewPictures {
  // Keyed by texture name and kept between frames. An entry stays behind when its texture is
  // removed.
  std::map<std::string, std::uint64_t> fingerprints;
};

// Without a capture, or while it is paused, the texture is removed. When there is no new picture,
// or its sizes and data don't match, the last texture stays in place.
void refresh_own_preview(AppState& app, const std::shared_ptr<CaptureSession>& capture, const char* name) {
  bool paused = false;
  if (capture)
    if (auto flags = app.controls.share->capture_flags(*capture)) paused = flags->paused;
  if (!capture || paused) {
    app.textures.remove(name);
    return;
  }
  const bool focused = app.call_focus && *app.call_focus == CallFocus{CALL_TILE_SCREEN, app.own_uid};
  auto picture = app.controls.share->take_preview_frame(*capture, focused);
  // A pixel takes 4 bytes, so 640 x 360 needs at least 921600. The upload below passes a pointer
  // and the sizes but no length, so a shorter buffer must be turned away here. The sizes are
  // widened before multiplying, to avoid int overflow.
  if (!picture || picture->width <= 0 || picture->height <= 0 ||
      picture->rgba.size() < static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
    return;
  // A still share or camera gives the same picture again and again: the
  // texture keeps it, and the frame stays the one already presented.
  const std::uint64_t fingerprint =
      pixels_fingerprint(picture->rgba.data(), picture->rgba.size()) ^ (std::uint64_t(picture->width) << 32) ^
      std::uint64_t(picture->height);
  // Width and height are mixed into the fingerprint because the same bytes can be a 4 x 2 or a 2 x
  // 4 picture.
  auto& shown = context_state<OwnPreviewPictures>("own-preview-pictures").fingerprints;
  // The texture must also still exist: after a pause it is gone while its fingerprint remains, and
  // an unchanged picture has to be uploaded again.
  if (app.textures.find(name) && shown[name] == fingerprint) return;
  shown[name] = fingerprint;
  app.textures.put(name, picture->rgba.data(), picture->width, picture->height);
}

// [SECTION] header
void draw_header(Frame& f) {
  AppState& app = f.app;
  const float W = f.xr - f.x0, cy = f.y0 + HEADER_HEIGHT / 2;
  const ModelRoom* room = app.model.room(app.call_room);
  const bool conversation = is_conversation(app);
  // A conversation wins over a stage room; a room missing from the model gets the plain speaker
  // icon.
  const char* icon = conversation ? "phone" : room && room->stage ? "podcast" : "volume-2";
  paint_icon(f.draw, f.x0 + 29, cy, icon, 21, TEXT_NORMAL);

  const std::string title = ellipsize(call_title_for_room(app), call_title_chars(W));
  const ImVec2 title_size = measure_text(FontFamily::bold, 17, title);
  draw_text(f.draw, FontFamily::bold, 17, ImVec2(f.x0 + 49, cy - title_size.y / 2), TEXT_BRIGHT, title);
  if (W > WIDE_HEADER) {
    const float right = f.x0 + 49 + title_size.x;
    paint_icon(f.draw, right + 23, cy, "users", 15, CALL_MEMBER_ICON);
    const std::int64_t seconds = app.call_started ? whole_seconds_since(app, *app.call_started) : 0;
    const std::string info = std::to_string(f.members.size()) + "  ·  " + format_call_duration(seconds);
    const ImVec2 s = measure_text(FontFamily::regular, 13, info);
    draw_text(f.draw, FontFamily::regular, 13, ImVec2(right + 37, cy - s.y / 2), TEXT_MUTED, info);
  }

  // Counts buttons from the right edge, 34 px each with 4 px between. With xr = 1000, button 0
  // spans 957 to 991 and button 1 spans 919 to 953.
  auto button_rect = [&](int n) {
    const float right = f.xr - 9 - 38.0f * static_cast<float>(n);
    return ImRect(ImVec2(right - HEADER_BUTTON, cy - HEADER_BUTTON / 2), ImVec2(right, cy + HEADER_BUTTON / 2));
  };
  if (icon_button(button_rect(0), app.call_view_full ? "minimize" : "maximize", "Во весь экран · F11", TEXT_NORMAL))
    set_call_full_screen(app, !app.call_view_full);
  if (icon_button(button_rect(1), "message-square", "Чат звонка",
                  app.call_chat_shown ? theme_accent_color() : TEXT_NORMAL)) {
    save_chat_flag(app, !app.call_chat_shown);
    // The flag was just flipped, so this is true when the chat has been opened: it then starts at
    // the newest message and counts as read.
    if (app.call_chat_shown) {
      app.scroll_to_end = true;
      mark_room_read(app);
    }
  }
  if (icon_button(button_rect(2), "users", "Участники звонка", TEXT_NORMAL)) open_dialog(app, "call", Json::object());
  const bool grid = !app.call_focus;
  if (icon_button(button_rect(3), grid ? "panels-top-left" : "layout-grid", grid ? "В фокусе" : "Сетка", TEXT_NORMAL)) {
    if (grid) {
      // Leaving the grid focuses the first tile in list order that is a shared screen, the own one
      // included, or another person. The own person tile is the fallback when nobody else is
      // there.
      CallTile pick{CALL_TILE_PERSON, app.own_uid};
      for (const CallTile& tile : f.tiles)
        if (tile.kind == CALL_TILE_SCREEN || tile.user != app.own_uid) {
          pick = tile;
          break;
        }
      toggle_tile_focus(app, pick.kind, pick.user);
    } else {
      app.call_focus.reset();
    }
    // Runs after either branch, as after the other focus resets here, so that the subscriptions
    // are worked out from the new focus.
    update_camera_subscriptions(app);
  }
  if (icon_button(button_rect(4), "chevron-down", "Свернуть звонок", TEXT_NORMAL)) leave_call_view(app);
  // icon_button draws as it is evaluated, so it has to stay last in the condition: the tests
  // before it decide whether the button appears at all.
  if (W > INVITE_HEADER && !conversation && has_space_permission(app, PERM_INVITES) &&
      icon_button(button_rect(5), "user-round-plus", "Пригласить друзей", TEXT_NORMAL))
    if (const ModelSpace* space = app.model.space(app.current_space))
      open_dialog(app, "invite", Json{{"id", space->id}, {"name", space->name}});

  // The dot concerns the room open for reading, which need not be the call's room. It sits in the
  // upper right of the chat button, button 1, so moving that button means moving the dot.
  const ModelRoom* current = app.model.room(app.current_room);
  if (!app.call_chat_shown && current && current->unread())
    f.draw->AddCircleFilled(ImVec2(f.xr - 55, cy - 9), 4, CALL_UNREAD_DOT);
}

// [SECTION] body
void draw_waiting_screen(Frame& f, const ImRect& body) {
  // Needs app.outgoing_ring to be set; the caller tests it.
  AppState& app = f.app;
  // The largest 16:9 box that fits: a body of 1280 x 540 gives w = min(1280, 960) = 960 and h =
  // 540.
  const float w = std::min(body.GetWidth(), body.GetHeight() * 16.0f / 9.0f), h = w * 9.0f / 16.0f;
  const ImVec2 c = body.GetCenter();
  const ImRect box(ImVec2(c.x - w / 2, c.y - h / 2), ImVec2(c.x + w / 2, c.y + h / 2));
  paint_band_gradient(f.draw, box, CALL_WAITING_BASE, member_color(shown_color(app, app.outgoing_ring->callee) & 7));
  if (f.painters.avatar) f.painters.avatar(app, f.draw, ImVec2(c.x, c.y - 32), app.outgoing_ring->callee, 94, false);
  paint_bold_text(f.draw, c.x, c.y + 49, ellipsize(shown_name(app, app.outgoing_ring->callee), 22), 20, TEXT_BRIGHT);
  paint_bold_text(f.draw, c.x, c.y + 82, "Ожидаем ответа…", 14, TEXT_NORMAL);
}

void draw_screen_controls(Frame& f, const CallTile& focused, float bottom) {
  AppState& app = f.app;
  const bool own = focused.user == app.own_uid;
  // 34 px for each button: three on the own screen, four on another person's. A button added below
  // needs 34 more here, or it runs out of the pill.
  const float B = own ? 102 : 136;
  const ImVec2 lo(f.xr - BODY_MARGIN - B - 17, bottom - 44), hi(f.xr - BODY_MARGIN - 9, bottom - 8);
  f.draw->AddRectFilled(lo, hi, CALL_CONTROL_PILL, 9);
  int index = 0;
  // Each call takes the next place, so the order of the calls is the order on screen.
  auto button = [&](const char* icon, const char* tip) {
    const float left = lo.x + 4 + 34.0f * static_cast<float>(index++);
    return icon_button(ImRect(ImVec2(left, lo.y + 2), ImVec2(left + 32, lo.y + 34)), icon, tip, TEXT_BRIGHT);
  };
  if (button(app.strip_hidden ? "panel-bottom-open" : "panel-bottom-close", "Показать или скрыть ленту"))
    app.strip_hidden = !app.strip_hidden;
  if (!own) {
    if (button("volume-2", "Громкость эфира")) open_dialog(app, "call_options", Json::object());
    if (button("picture-in-picture-2", "В отдельном окне")) app.popped_out = true;
    if (button("x", "Перестать смотреть")) {
      stop_watching(app);
      app.call_focus.reset();
      update_camera_subscriptions(app);
    }
    return;
  }
  // With no capture, or no flags from it, the share counts as running and the button offers a
  // pause.
  bool paused = false;
  if (app.screen_capture)
    if (auto flags = app.controls.share->capture_flags(*app.screen_capture)) paused = flags->paused;
  if (button(paused ? "play" : "pause", "Пауза или продолжение")) app.controls.desktop->handle_hotkey(app, HOTKEY_PAUSE_SHARE);
  if (button("settings", "Параметры показа")) open_share_dialog(app);
}

void draw_focus_layout(Frame& f, const ImRect& body) {
  AppState& app = f.app;
  // A copy, because a click on the tile or its controls can reset app.call_focus while this
  // function is still drawing. The caller makes sure the focus is set on entry.
  const CallTile focused{app.call_focus->tile_kind, app.call_focus->user};
  std::vector<CallTile> others;
  for (const CallTile& tile : f.tiles)
    if (!(tile == focused)) others.push_back(tile);
  const bool strip = !app.strip_hidden && !others.empty();
  const StripLayout s = strip_layout(body.GetWidth(), body.GetHeight(), others.size(), app.strip_page);
  const float bottom = strip ? body.Max.y - s.height - 9 : body.Max.y;
  float focused_top = body.Min.y;
  // Another person's watched stream has its head above the picture.
  if (focused.kind == CALL_TILE_SCREEN && focused.user != app.own_uid && focused.user == app.watched_user) {
    {
      // The inner braces end `head` before the tile is drawn, so the head's child is closed by
      // then.
      auto head = child_ui_in_rect(ImRect(body.Min, ImVec2(body.Max.x, body.Min.y + WATCH_HEAD_HEIGHT)));
      draw_watch_screen_list(app);
    }
    focused_top += WATCH_HEAD_HEIGHT + STREAM_HEAD_GAP;
  }
  draw_call_tile(app, f.painters, ImRect(ImVec2(body.Min.x, focused_top), ImVec2(body.Max.x, bottom)), focused.kind,
                 focused.user, true);
  if (!app.call_focus) return;  // the click returned to the grid
  if (focused.kind == CALL_TILE_SCREEN) draw_screen_controls(f, focused, bottom);
  if (!strip) return;
  // Stores the page the layout settled on, so the next frame starts from that one.
  app.strip_page = s.page.index;
  const float k = static_cast<float>(s.page.size);
  // k tiles have k - 1 gaps between them. The row is centred by this width, so a page with fewer
  // tiles sits in the middle.
  const float total = s.tile_width * k + TILE_GAP * (k - 1);
  const float top = body.Max.y - s.height;
  float left = body.GetCenter().x - total / 2;
  for (std::size_t i = 0; i < s.page.size; ++i) {
    const CallTile& tile = others[s.page.first + i];
    draw_call_tile(app, f.painters, ImRect(ImVec2(left, top), ImVec2(left + s.tile_width, body.Max.y)), tile.kind,
                   tile.user, false);
    left += s.tile_width + TILE_GAP;
  }
  if (s.arrows) {
    const float mid = top + s.height / 2;
    // Paging wraps round. Adding the count before taking one away keeps the value from going below
    // zero: page 0 of 3 gives (0 + 3 - 1) % 3 = 2. The strip is already drawn, so the new page
    // shows in the next frame.
    if (icon_button(ImRect(ImVec2(body.Min.x, mid - 16), ImVec2(body.Min.x + 30, mid + 16)), "chevron-left",
                    "Предыдущие участники", TEXT_BRIGHT))
      app.strip_page = (s.page.index + s.page.count - 1) % s.page.count;
    if (icon_button(ImRect(ImVec2(body.Max.x - 30, mid - 16), ImVec2(body.Max.x, mid + 16)), "chevron-right",
                    "Следующие участники", TEXT_BRIGHT))
      app.strip_page = (s.page.index + 1) % s.page.count;
  }
}

void draw_grid_layout(Frame& f, const ImRect& body) {
  AppState& app = f.app;
  // `page` is fixed before the arrows run, so a click on them changes the tiles from the next
  // frame on.
  const Page page = list_page(f.tiles.size(), grid_page_size(body.GetWidth()), app.grid_page);
  app.grid_page = page.index;
  float bottom = body.Max.y;
  if (page.count >= 2) {
    bottom -= PAGER_SPACE;
    const float cx = body.GetCenter().x, mid = body.Max.y - 15;
    if (icon_button(ImRect(ImVec2(cx - 72, mid - 15), ImVec2(cx - 42, mid + 15)), "chevron-left", "Предыдущая страница",
                    TEXT_BRIGHT))
      app.grid_page = (page.index + page.count - 1) % page.count;
    paint_bold_text(f.draw, cx, mid, std::to_string(page.index + 1) + " / " + std::to_string(page.count), 13,
                    TEXT_MUTED);
    if (icon_button(ImRect(ImVec2(cx + 42, mid - 15), ImVec2(cx + 72, mid + 15)), "chevron-right", "Следующая страница",
                    TEXT_BRIGHT))
      app.grid_page = (page.index + 1) % page.count;
  }
  // Asks for as many cells as the page has tiles; cell i then shows tile page.first + i, so the
  // layout must not return more cells than asked for.
  const auto rects = layout_video_grid(body.Min.x, body.Min.y, body.Max.x, bottom, page.size);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const CallTile& tile = f.tiles[page.first + i];
    const GridRect& r = rects[i];
    draw_call_tile(app, f.painters, ImRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h)), tile.kind, tile.user,
                   false);
  }
}

// [SECTION] toolbar
ImU32 entry_fill(const CallToolbarEntry& e, ImU32& icon) {
  // The icon's colour goes back through `icon`, and stays bright unless a branch below changes it.
  icon = TEXT_BRIGHT;
  if (e.key == "end") return TOOLBAR_END_FILL;
  // For the microphone and sound, active means switched off, hence the muted colours; for the
  // camera and share below it means running.
  if (e.active && (e.key == "mic" || e.key == "sound")) {
    icon = TOOLBAR_MUTED_ICON;
    return TOOLBAR_MUTED_FILL;
  }
  if (e.active && (e.key == "cam" || e.key == "share")) {
    icon = TOOLBAR_ACTIVE_ICON;
    return TOOLBAR_ACTIVE_FILL;
  }
  return TOOLBAR_FILL;
}

// Returns false when the call ended: nothing more is drawn.
bool run_main_click(AppState& app, const std::string& key) {
  // Muting, deafening and pausing a share go through the hotkey handler, so a button and its key
  // follow the same path.
  if (key == "mic") app.controls.desktop->handle_hotkey(app, HOTKEY_MUTE);
  else if (key == "cam") toggle_camera(app);
  else if (key == "share") app.screen_capture ? stop_screen_share(app) : open_share_dialog(app);
  else if (key == "sound") app.controls.desktop->handle_hotkey(app, HOTKEY_DEAFEN);
  else if (key == "stage") open_dialog(app, "call", Json::object());
  else if (key == "react") open_dialog(app, "reactions", Json::object());
  else if (key == "board") open_dialog(app, "soundboard", Json::object());
  else if (key == "more") open_dialog(app, "call_options", Json::object());
  else if (key == "end") {
    // False stops the toolbar loop, which would otherwise go on offering buttons for a call that
    // is over.
    reset_call_state(app);
    send_voice_state(app, 0);
    return false;
  }
  return true;
}

// With the camera off, its arrow turns it on just as the main part does; with it on, the arrow
// opens the options. Keys not named here do nothing.
void run_options_click(AppState& app, const std::string& key) {
  if (key == "mic") open_dialog(app, "settings", Json::object());
  else if (key == "cam") app.camera_capture ? open_dialog(app, "call_options", Json::object()) : toggle_camera(app);
  else if (key == "share") open_share_dialog(app);
}

const char* options_tooltip(const std::string& key) {
  if (key == "mic") return "Звук и устройства";
  if (key == "cam") return "Камера и видео";
  return "Настройки демонстрации";
}

void draw_toolbar(Frame& f) {
  AppState& app = f.app;
  const float W = f.xr - f.x0;
  ToolbarInputs in;
  in.width = W;
  in.muted = app.muted;
  in.deafened = app.deafened;
  in.camera = app.camera_capture != nullptr;
  in.sharing = app.screen_capture != nullptr;
  const ModelRoom* call_room = app.model.room(app.call_room);
  in.stage = call_room && call_room->stage;
  in.soundboard = has_room_permission(app, app.call_room, PERM_SOUNDBOARD);
  const auto entries = build_call_toolbar(in);
  const ToolbarSizes sizes = toolbar_sizes(W);
  // The entries are measured first, so that the row is centred in the call part whatever the
  // number of entries.
  float left = (f.x0 + f.xr) / 2 - toolbar_total_width(entries, sizes) / 2;
  const float top = f.y1 - TOOLBAR_CENTRE_FROM_BOTTOM - sizes.height / 2;
  for (const CallToolbarEntry& e : entries) {
    const float width = toolbar_entry_width(e, sizes);
    const ImRect whole(ImVec2(left, top), ImVec2(left + width, top + sizes.height));
    const ImRect main(whole.Min, ImVec2(left + sizes.height, whole.Max.y));
    // The ID comes from the entry's key, not its position, so a button keeps its identity when
    // others come or go with the width.
    const RectClick main_click = sense_call_rect(main, ImGui::GetID(("voice-action" + e.key).c_str()));
    RectClick options_click;
    ImRect options;
    if (e.split) {
      // Runs from 3 px inside the main square to the entry's right edge.
      options = ImRect(ImVec2(main.Max.x - 3, whole.Min.y), whole.Max);
      options_click = sense_call_rect(options, ImGui::GetID(("voice-options" + e.key).c_str()));
    }
    ImU32 icon = 0;
    ImU32 fill = entry_fill(e, icon);
    // Hovering either part tints the whole entry, towards its own icon's colour.
    if (main_click.hovered || options_click.hovered) fill = mix_towards(fill, icon, 0.12f);
    f.draw->AddRectFilled(whole.Min, whole.Max, fill, sizes.radius);
    paint_icon(f.draw, main.GetCenter().x, main.GetCenter().y, e.icon, 23, icon);
    if (e.split)
      paint_icon(f.draw, options.GetCenter().x - 4, options.GetCenter().y, "chevron-up", 15,
                 options_click.hovered ? theme_accent_color() : icon);
    if (main_click.hovered) ImGui::SetTooltip("%s", e.tooltip.c_str());
    if (options_click.hovered) ImGui::SetTooltip("%s", options_tooltip(e.key));
    if (main_click.clicked && !run_main_click(app, e.key)) return;
    if (options_click.clicked) run_options_click(app, e.key);
    left += width + sizes.gap;
  }
}

// [SECTION] keys
// Returns false when the call view closed.
bool handle_keys(AppState& app) {
  // An open dialog keeps the keys to itself; the view is still open, hence true.
  if (!app.dialog_kind.empty()) return true;
  // The false argument turns key repeat off, so holding the key switches once.
  if (ImGui::IsKeyPressed(ImGuiKey_F11, false)) set_call_full_screen(app, !app.call_view_full);
  if (!ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return true;
  // The composer's reply or edit bar takes Escape first.
  const bool composer_first = app.call_chat_shown && (!app.reply_target.is_null() || app.edit_id != 0);
  if (composer_first) return true;
  // Escape undoes one layer per press. With the chat shown, full screen on and a tile in focus, it
  // closes the chat, leaves full screen, returns to the grid, and the fourth press leaves the call
  // view.
  if (app.call_chat_shown) {
    save_chat_flag(app, false);
  } else if (app.call_view_full) {
    set_call_full_screen(app, false);
  } else if (!app.call_focus) {
    leave_call_view(app);
    return false;
  } else {
    app.call_focus.reset();
    update_camera_subscriptions(app);
  }
  return true;
}

// [SECTION] chat
ImRect chat_backdrop(const Frame& f, const CallAreas& areas) {
  // The part of the area the chat leaves free. The click test and the painting both use it, so the
  // darkened part and the clickable part stay the same.
  return ImRect(ImVec2(f.x0, f.y0), ImVec2(f.x1 - areas.chat_width, f.y1));
}

void draw_call_chat(Frame& f, const CallAreas& areas) {
  AppState& app = f.app;
  const ImRect chat(ImVec2(f.x1 - areas.chat_width, f.y0), ImVec2(f.x1, f.y1));
  if (areas.narrow) {
    const ImRect backdrop = chat_backdrop(f, areas);
    f.draw->AddRectFilled(backdrop.Min, backdrop.Max, CALL_CHAT_BACKDROP);
  }
  // The clamp keeps a theme number out of range from reading past the colour table.
  f.draw->AddRectFilled(chat.Min, chat.Max, CALL_CHAT_PANEL[std::clamp(CURRENT_THEME, 0, THEME_COUNT - 1)]);
  f.draw->AddRectFilled(chat.Min, ImVec2(chat.Min.x + 1, chat.Max.y), theme_color(ThemeRole::separator));
  if (!f.painters.room_view) return;
  const ImVec2 origin = ImGui::GetWindowPos();
  // The child's corners are given relative to the window, while `chat` is in screen coordinates,
  // hence the subtraction.
  if (begin_child_on_rect("call-chat", chat.Min - origin, chat.Max - origin, false))
    f.painters.room_view(app, ImGui::GetCurrentWindow()->Rect(), is_conversation(app));
  // ImGui wants the child ended whatever its begin returned, so this stays outside the if.
  ImGui::EndChild();
}
}  // namespace

void draw_call_window(AppState& app, const ImRect& area, const CallPainters& painters) {
  // Done before the tiles are drawn, so that they show this frame's picture.
  refresh_own_preview(app, app.camera_capture, "self-camera");
  refresh_own_preview(app, app.screen_capture, "self-screen");
  expire_call_reactions(app.call_reactions, app.now());

  // Filled by position, so these values must follow the order of Frame's fields.
  Frame f{app, painters, ImGui::GetWindowDrawList(), area.Min.x, area.Min.y, area.Max.x, area.Max.y, area.Max.x,
          {},  {}};
  f.members = call_member_ids(app);
  f.tiles = build_call_tiles(app, f.members);
  // A focused tile can vanish when its person leaves or the share stops. The focus is dropped
  // before keys and layout, so neither works with a tile that isn't in the list.
  if (app.call_focus) {
    const CallTile focused{app.call_focus->tile_kind, app.call_focus->user};
    if (std::find(f.tiles.begin(), f.tiles.end(), focused) == f.tiles.end()) {
      app.call_focus.reset();
      update_camera_subscriptions(app);
    }
  }
  // Keys come before the layout is measured, so a chat or focus they close is already gone from
  // this frame's picture.
  if (!handle_keys(app)) return;

  // Read once for the frame: a click on the backdrop or the header's chat button changes the
  // layout from the next frame on.
  const bool chat_open = app.current_room != 0 && app.call_chat_shown;
  const CallAreas areas = call_areas(f.x0, f.x1, chat_open);
  f.xr = areas.call_right;
  // Over a narrow call the chat's backdrop takes the clicks, before the greyed call below it.
  if (areas.narrow && sense_call_rect(chat_backdrop(f, areas), ImGui::GetID("call-chat-backdrop")).clicked)
    save_chat_flag(app, false);
  const ImRect call_rect(ImVec2(f.x0, f.y0), ImVec2(f.xr, f.y1));
  f.draw->AddRectFilled(call_rect.Min, call_rect.Max, CALL_WINDOW_FILL);
  {
    auto child = child_ui_in_rect(call_rect);
    // Greys and blocks the call's controls while the chat lies over it. The functions called below
    // return here even when they stop early, so each push meets its pop.
    ImGui::BeginDisabled(areas.narrow);
    ImGui::PushID("call-window");
    draw_header(f);
    // Tested after the header, whose collapse button may just have closed the view.
    if (app.call_view_open && app.call_room != 0) {
      const ImRect body(ImVec2(f.x0 + BODY_MARGIN, f.y0 + BODY_TOP), ImVec2(f.xr - BODY_MARGIN, f.y1 - BODY_BOTTOM));
      // Waiting takes precedence over focus and grid, but gives way as soon as the user shares a
      // screen or shows a camera, so that their own tile can be seen.
      if (app.outgoing_ring && !app.screen_capture && !has_visible_camera(app, app.own_uid)) {
        note_test_state("call-layout", "waiting");
        draw_waiting_screen(f, body);
      } else if (app.call_focus) {
        note_test_state("call-layout", "focus " + std::to_string(f.tiles.size()));
        draw_focus_layout(f, body);
      } else {
        note_test_state("call-layout", "grid " + std::to_string(f.tiles.size()));
        draw_grid_layout(f, body);
      }
      note_test_state("call-full", app.call_view_full ? "on" : "off");
      draw_toolbar(f);
    }
    ImGui::PopID();
    ImGui::EndDisabled();
  }
  // Painted after the call so that it lies on top when narrow. The view is tested again because
  // the header or the toolbar may have closed it in this frame.
  if (chat_open && app.current_room != 0 && app.call_view_open) draw_call_chat(f, areas);
}
