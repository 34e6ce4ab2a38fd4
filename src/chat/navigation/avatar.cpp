/*
 * Paints a person's picture straight into the given draw list, back to front, so later shapes
 * cover earlier ones. draw_avatar finds the person's look in the current space, then uses either a
 * texture or a lettered disc, with the small helpers supplying colour, letter and corner radius.
 * The disc, letter and dot scale with the diameter passed in, while the speaking ring keeps a
 * fixed gap and stroke.
 */
#include "chat/navigation/avatar.h"

#include <algorithm>
#include <cmath>

#include "state/actions.h"
#include "state/app_state.h"
#include "state/voice_rooms.h"
#include "base/text_case.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
// The stroke is centred on its radius: at size 32 the circle has radius 16 + 2 and covers 17 to
// 19, leaving one pixel clear around the picture.
constexpr float SPEAKING_RING_GAP = 2;
constexpr float SPEAKING_RING_STROKE = 2;
constexpr float INITIAL_SIZE_RATIO = 0.46f;
// 0.35 along both axes is about 0.495 of the size from the centre, so the dot sits on the rim.
constexpr float DOT_OFFSET_RATIO = 0.35f;
constexpr float DOT_RING_RATIO = 0.19f;
constexpr float DOT_RATIO = 0.13f;
constexpr float MAX_PICTURE_ROUNDING = 255;

// Someone the state does not know: a grey disc with a question mark.
const ModelLook UNKNOWN_LOOK{};

enum PresenceMode : std::int64_t { MODE_AWAY = 1, MODE_BUSY = 2, MODE_INVISIBLE = 3 };
}  // namespace

ImU32 avatar_disc_color(const ModelLook& look) { return MEMBER_COLORS[look.color & 7]; }

std::string avatar_initial(const ModelLook& look) {
  const std::string_view name = look.name;
  if (name.empty()) return "?";
  return utf8_upper(utf8_first_chars(name, 1));
}

ImU32 presence_dot_color(const ModelPresence* entry) {
  if (!entry) return COLOR_INACTIVE;
  switch (entry->mode) {
    case MODE_AWAY:
      return COLOR_AWAY;
    case MODE_BUSY:
      return COLOR_RED;
    case MODE_INVISIBLE:
      return COLOR_INACTIVE;
    default:
      return COLOR_GREEN;
  }
}

float avatar_picture_rounding(float size) {
  const float r = size / 2;
  // The negated test also catches NaN, which returns 0 like zero and negative sizes.
  if (!(r > 0)) return 0;
  return std::trunc(std::min(r, MAX_PICTURE_ROUNDING));
}

void draw_avatar(AppState& app, ImDrawList* draw, ImVec2 c, std::int64_t user, float size, bool status_dot) {
  if (!draw) return;
  const float r = size / 2;
  const ModelLook* found = app.model.look(user, app.current_space);
  const ModelLook& profile = found ? *found : UNKNOWN_LOOK;

  const bool speaking = speaking_in_call(app, user);
  if (speaking) draw->AddCircle(c, r + SPEAKING_RING_GAP, COLOR_GREEN, 0, SPEAKING_RING_STROKE);

  const std::string& picture = profile.avatar;
  if (auto texture = emote_texture(app, picture)) {
    paint_texture(draw, texture->imgui_id(), ImRect(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r)),
                  avatar_picture_rounding(size));
  } else {
    draw->AddCircleFilled(c, r, avatar_disc_color(profile));
    paint_bold_text(draw, c.x, c.y, avatar_initial(profile), INITIAL_SIZE_RATIO * size, TEXT_BRIGHT);
  }

  if (!speaking) paint_avatar_ring(draw, c.x, c.y, size, profile.decor);

  if (status_dot) {
    const ImVec2 dot(c.x + DOT_OFFSET_RATIO * size, c.y + DOT_OFFSET_RATIO * size);
    draw->AddCircleFilled(dot, DOT_RING_RATIO * size, theme_color(ThemeRole::panel));
    draw->AddCircleFilled(dot, DOT_RATIO * size, presence_dot_color(app.model.presence_of(user)));
  }
}
