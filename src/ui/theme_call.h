// The fixed colours of the call screens: the call window, its tiles and
// toolbar, the incoming-call prompt and the stage panel.
#pragma once

#include "ui/theme.h"

inline constexpr ImU32 CALL_WINDOW_FILL = rgb(0x0D0E13);
inline constexpr ImU32 CALL_MEMBER_ICON = COLOR_INACTIVE;
inline constexpr ImU32 CALL_UNREAD_DOT = COLOR_RED;
inline constexpr ImU32 CALL_WAITING_BASE = rgb(0x171922);
inline constexpr ImU32 CALL_RING_BASE = rgb(0x161923);
inline constexpr ImU32 CALL_CONTROL_PILL = IM_COL32(0, 0, 0, 189);
inline constexpr ImU32 CALL_CHAT_BACKDROP = IM_COL32(0, 0, 0, 160);
// The call chat's panel, one per theme.
inline constexpr ImU32 CALL_CHAT_PANEL[THEME_COUNT] = {rgb(0x1D1E26), rgb(0x15282F), rgb(0x2D2032), rgb(0x191A1C)};

// Toolbar.
inline constexpr ImU32 TOOLBAR_END_FILL = rgb(0xD63849);
inline constexpr ImU32 TOOLBAR_MUTED_FILL = rgb(0x48212C);
inline constexpr ImU32 TOOLBAR_MUTED_ICON = rgb(0xFF8892);
inline constexpr ImU32 TOOLBAR_ACTIVE_FILL = rgb(0xF4F4FB);
inline constexpr ImU32 TOOLBAR_ACTIVE_ICON = rgb(0x181921);
inline constexpr ImU32 TOOLBAR_FILL = rgb(0x292A34);

// Tiles.
inline constexpr ImU32 TILE_VIDEO_FILL = rgb(0x16171F);
inline constexpr ImU32 TILE_SCREEN_BASE = rgb(0x161721);
inline constexpr ImU32 TILE_PERSON_BASE = rgb(0x181A24);
inline constexpr ImU32 TILE_WATCH_HOVER = rgb(0x7D80FF);
inline constexpr ImU32 TILE_SPEAKING_GLOW = IM_COL32(57, 202, 130, 38);
inline constexpr ImU32 TILE_CAPTION_PILL = IM_COL32(0, 0, 0, 148);
inline constexpr ImU32 TILE_MUTED_MIC = COLOR_RED;
inline constexpr ImU32 TILE_LIVE_BADGE = rgb(0xDA3852);
inline constexpr ImU32 TILE_INFO_PILL = IM_COL32(0, 0, 0, 166);
inline constexpr ImU32 TILE_HAND = rgb(0xFFC787);
inline constexpr ImU32 TILE_REACTION_DISC = IM_COL32(0, 0, 0, 146);
inline constexpr ImU32 TILE_SPEAKING_RING = COLOR_GREEN;
inline constexpr ImU32 TILE_HOVER_RING = rgb(0x808297);
inline constexpr ImU32 TILE_FOCUS_DISC = IM_COL32(0, 0, 0, 164);

// The incoming-call prompt's buttons.
inline constexpr ImU32 RING_DECLINE_FILL = rgb(0xB33449);
inline constexpr ImU32 RING_ANSWER_FILL = rgb(0x16865C);

// Streams: the name band over an extra stream's tile and the area round the
// picture of the pop-out viewer.
inline constexpr ImU32 STREAM_TILE_BAND_FILL = IM_COL32(0, 0, 0, 187);
inline constexpr ImU32 VIDEO_AREA_FILL = IM_COL32(0, 0, 0, 255);
