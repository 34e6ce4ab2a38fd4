// The pruning rules of the texture, animation and image-request maps and of
// the call's reactions. Each is one pass over its map that removes what its
// rule rejects, in place. Texture names are byte strings: "logo", "sky" and
// "pet…" are the start images, "camera-{id}" and "stream-{id}" received
// video, "screen" the watched share, "self-camera", "self-screen" and
// "preview-frame" the own previews, and names longer than 64 bytes pictures
// downloaded by key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "state/app_state.h"

// Parses the id after a 7-byte prefix ("camera-", "stream-"): an optional
// sign and decimal digits that fit a signed 64-bit integer, nothing else.
std::optional<std::int64_t> texture_name_id(std::string_view name);

// Every animation whose name is not in `keep` (all of them for an empty set).
void retain_animations_in_set(TextureCache& cache, const std::unordered_set<std::string>& keep);
// Every texture but "logo", "sky" and names beginning with "pet".
void drop_cached_textures(TextureCache& cache);
// Textures named by more than 64 bytes that are not in `keep`.
void retain_media_textures(TextureCache& cache, const std::unordered_set<std::string>& keep);
// "camera-…", "preview-frame", "self-screen" and "self-camera".
void drop_camera_textures(TextureCache& cache);
// "camera-…" whose id is not in `keep`.
void drop_camera_textures_except(TextureCache& cache, std::span<const std::int64_t> keep);
// "stream-…" whose id is not in `keep`.
void drop_stream_textures_except(TextureCache& cache, std::span<const std::int64_t> keep);
// "stream-…" and "screen".
void drop_stream_textures(TextureCache& cache);
// Art keys (65 bytes) of the requested images that are not in `keep`.
void retain_requested_images(TextureCache& cache, const std::unordered_set<std::string>& keep);
// Requested images whose key is exactly 40 bytes (downloaded file ids).
void drop_40_char_entries(TextureCache& cache);
// Reactions that arrived 3 s before `now` or earlier.
void expire_call_reactions(std::unordered_map<std::int64_t, CallReaction>& reactions, Instant now);
// The share picker's preview capture and its texture "preview-frame".
void drop_preview_texture(AppState& app);
