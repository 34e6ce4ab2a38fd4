// One tile of the call view: the camera picture, the shared screen or the
// avatar on its band background, with the name, the microphone, hand and
// live badges, a floating reaction and the speaking ring; clicks focus the
// tile, switch full screen or open the person's card.
#pragma once

#include <cstdint>
#include <string>

#include "call/call_painting.h"
#include "state/app_state.h"

// Narrower or lower than this, a tile is compact.
inline constexpr float COMPACT_TILE_WIDTH = 210;
inline constexpr float COMPACT_TILE_HEIGHT = 145;

// [pure helpers]
bool is_compact_tile(float width, float height);
// The name's length limit on a tile `width` px wide.
std::size_t tile_name_chars(float width);
// The texture the tile shows.
std::string tile_texture_name(const AppState& app, int kind, std::int64_t user);
// Whether the tile shows the person as muted (own: muted or deafened).
bool tile_person_muted(const AppState& app, std::int64_t user);

void draw_call_tile(AppState& app, const CallPainters& painters, const ImRect& rect, int kind, std::int64_t user,
                    bool focused);
