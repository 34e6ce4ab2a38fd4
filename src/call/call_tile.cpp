/*
 * Paints one tile of a call, a person or a shared screen, and carries out the clicks on it. The
 * pointer is sensed before anything is painted, because several colours depend on hovering, and
 * the click is acted on after the painting, so a changed focus does not alter a half-drawn tile.
 * In between, layers go from back to front: picture or gradient, caption, badges, outline. What
 * the tile shows is worked out anew each frame from presence, the watched streams and the texture
 * store.
 */
#include "call/call_tile.h"

#include <algorithm>
#include <chrono>

#include "base/json_access.h"
#include "call/call_actions.h"
#include "call/stream_views.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/voice_rooms.h"
#include "ui/theme_call.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/video_picture.h"
#include "ui/widgets.h"

namespace {
constexpr float TILE_ROUNDING = 12;
constexpr float PICTURE_ROUNDING = 8;
// The delay asked for before the next frame while a spinner or a reaction moves.
constexpr double REACTION_REPAINT = 0.032;

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// False as well when nothing is shared or the capture reports no flags.
bool own_share_paused(const AppState& app) {
  if (!app.screen_capture) return false;
  auto flags = app.controls.share->capture_flags(*app.screen_capture);
  return flags && flags->paused;
}

void paint_centred_text(ImDrawList* draw, FontFamily family, float size, ImVec2 centre, ImU32 color,
                        std::string_view text) {
  const ImVec2 s = measure_text(family, size, text);
  draw_text(draw, family, size, ImVec2(centre.x - s.x / 2, centre.y - s.y / 2), color, text);
}

// An arc of 4.5 radians turning at 6 radians a second, nearly one turn a second. It moves only if
// frames keep coming, so the caller has to ask for them.
void paint_spinner(ImDrawList* draw, ImVec2 centre, float radius) {
  const float t = static_cast<float>(ImGui::GetTime());
  const float start = t * 6.0f;
  draw->PathArcTo(centre, radius, start, start + 4.5f, 24);
  draw->PathStroke(TEXT_NORMAL, 0, 2.5f);
}

// The texture centred at the picture's aspect: the whole picture within the
// rectangle, or the rectangle filled with the picture's centre.
void paint_picture(ImDrawList* draw, const Texture& texture, const ImRect& rect, bool whole) {
  paint_stream_picture(draw, texture, rect, whole, whole ? PICTURE_ROUNDING : TILE_ROUNDING);
}
}  // namespace

bool is_compact_tile(float width, float height) { return width < COMPACT_TILE_WIDTH || height < COMPACT_TILE_HEIGHT; }

// About 8 px a character after 55 px of margin: width 175 gives 15 characters, 87 and less give 4,
// 231 and more give 22. Clamping first keeps a negative value out of the unsigned conversion.
std::size_t tile_name_chars(float width) {
  return static_cast<std::size_t>(std::clamp((width - 55.0f) * 0.125f, 4.0f, 22.0f));
}

// The name must match the one the picture is stored under. For user 42 it is "camera-42",
// "stream-42", or plain "screen" while 42 is the main watched stream; the own pictures have fixed
// names and are tested first.
std::string tile_texture_name(const AppState& app, int kind, std::int64_t user) {
  if (user == app.own_uid) return kind == CALL_TILE_PERSON ? "self-camera" : "self-screen";
  if (kind == CALL_TILE_PERSON) return "camera-" + std::to_string(user);
  if (user == app.watched_user) return "screen";
  return "stream-" + std::to_string(user);
}

// The own state comes from the local switches, the others' from presence. Someone without a
// presence entry counts as not muted.
bool tile_person_muted(const AppState& app, std::int64_t user) {
  if (user == app.own_uid) return app.muted || app.deafened;
  const ModelPresence* person = app.model.presence_of(user);
  return person && (person->mute || person->deaf);
}

void draw_call_tile(AppState& app, const CallPainters& painters, const ImRect& rect, int kind, std::int64_t user,
                    bool focused) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float w = rect.GetWidth(), h = rect.GetHeight();
  const ImVec2 c = rect.GetCenter();
  const bool compact = is_compact_tile(w, h);
  const bool own = user == app.own_uid;
  const bool screen = kind == CALL_TILE_SCREEN;
  // Both pointers may be null, for someone without presence or without a known look; each use
  // below checks for it.
  const ModelPresence* person = app.model.presence_of(user);
  const ModelLook* look = app.model.look(user, app.current_space);
  const ImU32 person_color = member_color(look ? look->color : 0);

  // Status.
  const bool muted = tile_person_muted(app, user);
  bool speaking = false;
  // A screen tile does not show speaking; that belongs to the same person's own tile.
  if (!screen && !muted) {
    speaking = speaking_in_call(app, user);
  }
  const std::string name = ellipsize(look ? std::string_view(look->name) : std::string_view(), tile_name_chars(w));

  // Clicks over the whole rectangle.
  const std::string identity = "call-tile/" + std::to_string(kind) + "/" + std::to_string(user);
  // The id holds kind and user, because a person who shares has two tiles at once and they must
  // not answer to each other's clicks.
  const ImGuiID id = ImGui::GetID(identity.c_str());
  // The stream's controls drawn over the focused tile take the pointer before it.
  ImGui::SetNextItemAllowOverlap();
  const RectClick click = sense_call_rect(rect, id);
  if (click.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  // Picture state.
  const bool has_picture = own || user == app.watched_user || contains(app.watched_extras, user);
  const bool paused = screen && (own ? own_share_paused(app) : person && person->paused);

  const bool video = screen || has_visible_camera(app, user);
  if (video) {
    draw->AddRectFilled(rect.Min, rect.Max, TILE_VIDEO_FILL, TILE_ROUNDING);
    // Tested before the texture, so a paused share shows the pause sign and not its last picture.
    if (paused) {
      paint_icon(draw, c.x, c.y - 13, "circle-pause", 26, TEXT_MUTED);
      paint_centred_text(draw, FontFamily::bold, 13, ImVec2(c.x, c.y + 15), TEXT_NORMAL, "Пауза");
    } else if (!screen || has_picture) {
      if (const Texture* texture = app.textures.find(tile_texture_name(app, kind, user))) {
        // Screens and focused tiles show the whole picture; a camera in the grid fills its tile
        // and may lose its edges.
        paint_picture(draw, *texture, rect, screen || focused);
      } else if (!screen && !own && !contains(app.camera_subscriptions, user)) {
        paint_centred_text(draw, FontFamily::bold, 13, c, TEXT_NORMAL, "Открыть видео");
      } else if (focused && screen && !own && user == app.watched_user) {
        // The watched stream in focus says what it waits for.
        const float wh = waiting_for_stream_height();
        auto waiting = child_ui_in_rect(ImRect(ImVec2(rect.Min.x, c.y - wh / 2), ImVec2(rect.Max.x, c.y + wh / 2)));
        draw_waiting_for_stream();
      } else {
        paint_spinner(draw, c, 9);
        if (app.gui.request_repaint_after) app.gui.request_repaint_after(REACTION_REPAINT);
      }
    } else {
      // A share that is not being watched: a gradient with a watch button. The button is only
      // painted; the whole tile takes the click, which is why hovering anywhere on the tile lights
      // it up.
      paint_band_gradient(draw, rect, TILE_SCREEN_BASE, person_color);
      const float bw = compact ? 34 : 148, bh = compact ? 34 : 50;
      const ImRect button(ImVec2(c.x - bw / 2, c.y - bh / 2), ImVec2(c.x + bw / 2, c.y + bh / 2));
      draw->AddRectFilled(button.Min, button.Max, click.hovered ? TILE_WATCH_HOVER : theme_accent_strong_color(),
                          bh / 2);
      // On a compact tile the button is 34 by 34, so this same offset puts the icon in its middle.
      paint_icon(draw, button.Min.x + bh / 2, c.y, "play", 19, TEXT_BRIGHT);
      if (!compact) {
        const ImVec2 s = measure_text(FontFamily::bold, 16, "Смотреть");
        draw_text(draw, FontFamily::bold, 16, ImVec2(button.Min.x + 49, c.y - s.y / 2), TEXT_BRIGHT, "Смотреть");
      }
    }
  } else {
    paint_band_gradient(draw, rect, TILE_PERSON_BASE, person_color);
    // The smaller of 36% of the height and 45% of the width, kept within 29 to 112. A tile of 320
    // x 180 gets 64.8, limited by its height.
    const float size = std::min(112.0f, std::max(29.0f, std::min(0.36f * h, 0.45f * w)));
    const ImVec2 at(c.x, c.y - (compact ? 3.0f : 0.0f));
    // Painted before the avatar, so the glow lies behind it.
    if (speaking) draw->AddCircleFilled(at, 0.62f * size, TILE_SPEAKING_GLOW);
    if (painters.avatar) painters.avatar(app, draw, at, user, size, false);
  }

  // Caption pill.
  const std::string caption = screen && !compact ? "Экран · " + name : name;
  const float text_size = compact ? 11.0f : 13.0f;
  // The padding is 10 px on each side, plus 21 for the crossed-out microphone.
  const float pad = !screen && muted ? 41.0f : 20.0f;
  const float reserve = focused && screen ? 174.0f : 16.0f;
  const float caption_width = measure_text(FontFamily::bold, text_size, caption).x;
  // The name was already cut by character count; this cuts by pixels. For a caption 200 px wide on
  // a muted tile of 160, the pill is min(241, 144) = 144 and the text gets 103. The lower bound of
  // 0 covers tiles narrower than the reserve.
  const float pill_w = std::max(std::min(caption_width + pad, w - reserve), 0.0f);
  const float pill_bottom = rect.Max.y - (compact ? 4.0f : 10.0f);
  const ImRect pill(ImVec2(rect.Min.x + 8, pill_bottom - 24), ImVec2(rect.Min.x + 8 + pill_w, pill_bottom));
  draw->AddRectFilled(pill.Min, pill.Max, TILE_CAPTION_PILL, 7);
  paint_elided_text(draw, pill.Min.x + 10, pill.GetCenter().y, caption, std::max(pill_w - pad, 0.0f), text_size,
                    TEXT_BRIGHT, true);
  if (!screen && muted) paint_icon(draw, pill.Max.x - 14, pill.GetCenter().y, "mic-off", 15, TILE_MUTED_MIC);

  if (screen) {
    const ImVec2 badge(rect.Min.x + 10, rect.Min.y + 10);
    const float bw = compact ? 41 : 63;
    draw->AddRectFilled(badge, ImVec2(badge.x + bw, badge.y + 21), TILE_LIVE_BADGE, 6);
    paint_bold_text(draw, badge.x + bw / 2, badge.y + 10.5f, compact ? "LIVE" : "В ЭФИРЕ", 10, TEXT_BRIGHT);
    if (!compact) {
      // Stays empty, and draws no pill, for a stream that is not the main watched one or has no
      // picture yet.
      std::string info;
      if (own) {
        info = "Зрителей  " + std::to_string(app.share_viewers.size());
      } else if (user == app.watched_user) {
        if (const Texture* texture = app.textures.find("screen")) {
          // While the frame rate is 0, the codec name stands in its place.
          info = std::to_string(texture->height) + "p  ·  " +
                 (app.watched_fps.fps == 0 ? std::string("H.264") : std::to_string(app.watched_fps.fps) + " к/с");
        }
      }
      if (!info.empty()) {
        const ImVec2 at(badge.x + bw + 5, badge.y);
        draw->AddRectFilled(at, ImVec2(at.x + 122, at.y + 21), TILE_INFO_PILL, 6);
        const ImVec2 s = measure_text(FontFamily::bold, 11, info);
        draw_text(draw, FontFamily::bold, 11, ImVec2(at.x + 61 - s.x / 2, at.y + 10.5f - s.y / 2), TEXT_BRIGHT, info);
      }
    }
  } else {
    if (person && person->hand) paint_icon(draw, rect.Min.x + 24, rect.Min.y + 23, "hand", 21, TILE_HAND);
    if (auto reaction = app.call_reactions.find(user); reaction != app.call_reactions.end()) {
      const float t = std::chrono::duration<float>(app.now() - reaction->second.at).count();
      // A reaction is shown for three seconds and rises 9 px a second, 27 px in all. An expired
      // entry is merely not drawn here; it stays in the map.
      if (t >= 0 && t < 3) {
        const ImVec2 at(c.x + std::min(0.21f * w, 88.0f), c.y - 14 - 9 * t);
        draw->AddCircleFilled(at, 23, TILE_REACTION_DISC);
        paint_centred_text(draw, FontFamily::regular, 27, at, TEXT_BRIGHT, reaction->second.emoji);
        if (app.gui.request_repaint_after) app.gui.request_repaint_after(REACTION_REPAINT);
      }
    }
  }

  // Speaking wins over hovering, so a tile has at most one outline.
  if (speaking) draw->AddRect(rect.Min, rect.Max, TILE_SPEAKING_RING, TILE_ROUNDING, 0, 2.8f);
  else if (click.hovered) draw->AddRect(rect.Min, rect.Max, TILE_HOVER_RING, TILE_ROUNDING, 0, 1.4f);
  // Only a hint at what a click does; the disc has no click area of its own.
  if (click.hovered && !compact) {
    draw->AddCircleFilled(ImVec2(rect.Max.x - 24, rect.Min.y + 23), 15, TILE_FOCUS_DISC);
    paint_icon(draw, rect.Max.x - 24, rect.Min.y + 23, focused ? "minimize-2" : "maximize-2", 16, TEXT_BRIGHT);
  }

  // At most one action is taken a frame, the double click first. It sets the focus before the
  // cameras are chosen again, because that choice keeps the focused person.
  if (click.double_clicked) {
    app.call_focus = CallFocus{kind, user};
    set_call_full_screen(app, !app.call_view_full);
    update_camera_subscriptions(app);
  } else if (click.clicked) {
    toggle_tile_focus(app, kind, user);
  } else if (click.secondary) {
    if (own && screen) open_share_dialog(app);
    else open_person_card(app, user);
  }
  if (click.hovered) {
    // The unwatched stream is tested first, so its hint to watch shows even when the tile is in
    // focus.
    const char* tip = screen && !has_picture ? "Смотреть трансляцию"
                      : focused              ? "Вернуться к сетке"
                                             : "В фокус · двойной щелчок на весь экран";
    ImGui::SetTooltip("%s", tip);
  }
}
