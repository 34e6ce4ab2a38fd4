// Watching other people's screen shares: making a choice of streams
// effective (the "watch" request, the textures, the sound, the decoders'
// frame store) and ending it, and the pieces that show the streams: the strip
// of extra stream tiles, the stream volume slider, the stream switcher, the
// head of a watched stream with its window options, and the waiting
// indicator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"

inline constexpr float EXTRA_TILE_MAX_WIDTH = 186;
inline constexpr float EXTRA_TILE_HEIGHT = 98;
inline constexpr int STREAM_VOLUME_DEFAULT = 90;  // percent
inline constexpr int STREAM_VOLUME_MAX = 200;
inline constexpr float WATCH_HEAD_HEIGHT = 29;  // the window options' buttons

// Makes the record's watched user and extra streams effective.
void watch_stream(AppState& app);
// Ends watching; in a call it tells the service.
void stop_watching_streams(AppState& app);

// [pure helpers]
// The width of each of `count` extra tiles in a strip `width` wide.
float extra_tile_width(float width, std::size_t count, float item_spacing);
// The clicked extra `index` becomes the main stream and the main stream takes its place.
void swap_primary_with_extra(AppState& app, std::size_t index);

// The extra streams' tiles, one row; a click makes that stream the main one.
void draw_extra_stream_tiles(AppState& app, float width);
// One tile per extra stream, each `tile_width` wide; sets `clicked` to the index of a clicked one.
void draw_extra_stream_tile(AppState& app, float tile_width, std::optional<std::size_t>& clicked);
// "stream_volume" 0..200 %, applied at once to the shared screens' sound.
void draw_stream_volume_slider(AppState& app);
// "Эфиры · {n}/4" and its menu, while two or more people of the call share.
void draw_stream_switcher(AppState& app);
// The head of the watched stream, one row WATCH_HEAD_HEIGHT high: the main
// stream's name, the switcher, its size and frame rate and the window options.
void draw_watch_screen_list(AppState& app);
// "1920 × 1080   ·   30 к/с"; "1920 × 1080" while the rate is 0.
std::string stream_picture_line(int width, int height, int fps);
// The pop-out button, the volume slider and the sound icon.
void draw_stream_window_options(AppState& app);
// A spinner and "Ожидание трансляции…" below it, both centred in the
// available width, waiting_for_stream_height() high.
void draw_waiting_for_stream();
float waiting_for_stream_height();
