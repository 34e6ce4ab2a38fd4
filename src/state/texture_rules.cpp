/*
 * Walks one map per rule and removes the entries a predicate rejects. The texture rules share
 * drop_textures_where, which retires an entry, so its GPU texture is released later by
 * TextureCache::free_retired; the animation, request and reaction rules erase at once. The rules
 * that keep some ids read the number behind the prefix with texture_name_id. A texture rule leaves
 * `animations` as it is.
 */
#include "state/texture_rules.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr std::string_view CAMERA_PREFIX = "camera-";
constexpr std::string_view STREAM_PREFIX = "stream-";
constexpr std::size_t KEYED_PICTURE_MIN = 65;  // downloaded pictures have longer names
constexpr std::size_t ART_KEY_BYTES = 65;
constexpr std::size_t FILE_ID_BYTES = 40;
constexpr std::chrono::duration<double> REACTION_LIFETIME{3.0};

bool starts_with(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

// The successor is fetched before `reject` is acted on, because retire erases the entry and
// invalidates `it`; iterators to other map entries stay valid. The predicate sees a view of the
// key, which must not be kept after the call.
template <typename Reject>
void drop_textures_where(TextureCache& cache, Reject reject) {
  for (auto it = cache.textures.begin(); it != cache.textures.end();) {
    auto next = std::next(it);
    if (reject(std::string_view(it->first))) cache.retire(it);
    it = next;
  }
}

// A name whose tail is not a number counts as not kept, so "camera-abc" is dropped whatever `keep`
// holds.
bool id_in(std::string_view name, std::span<const std::int64_t> keep) {
  auto id = texture_name_id(name);
  return id && std::find(keep.begin(), keep.end(), *id) != keep.end();
}
}  // namespace

std::optional<std::int64_t> texture_name_id(std::string_view name) {
  // Both prefixes are 7 bytes long, so the camera length serves stream names too. The prefix text
  // itself is not checked here; callers do that first.
  if (name.size() <= CAMERA_PREFIX.size()) return std::nullopt;
  std::string_view rest = name.substr(CAMERA_PREFIX.size());
  bool negative = false;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  // Accumulated as a negative number so that the minimum fits too.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = INT64_MIN;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Division truncates towards zero, which gives the smallest value that can still take this
    // digit. With value -922337203685477580, digit 8 passes and reaches the minimum exactly, while
    // digit 9 makes the limit -922337203685477579 and is refused before the multiplication could
    // overflow.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign has no positive 64-bit form, and negating the
    // minimum would overflow.
    if (value == lowest) return std::nullopt;
    return -value;
  }
  return value;
}

void retain_animations_in_set(TextureCache& cache, const std::unordered_set<std::string>& keep) {
  std::erase_if(cache.animations, [&](const auto& entry) { return !keep.contains(entry.first); });
}

void drop_cached_textures(TextureCache& cache) {
  drop_textures_where(
      cache, [](std::string_view name) { return name != "logo" && name != "sky" && !starts_with(name, "pet"); });
}

void retain_media_textures(TextureCache& cache, const std::unordered_set<std::string>& keep) {
  drop_textures_where(cache, [&](std::string_view name) {
    // The length is tested first, so short names are kept without building a string for the
    // lookup.
    return name.size() >= KEYED_PICTURE_MIN && !keep.contains(std::string(name));
  });
}

void drop_camera_textures(TextureCache& cache) {
  drop_textures_where(cache, [](std::string_view name) {
    return starts_with(name, CAMERA_PREFIX) || name == "preview-frame" || name == "self-screen" ||
           name == "self-camera";
  });
}

void drop_camera_textures_except(TextureCache& cache, std::span<const std::int64_t> keep) {
  drop_textures_where(cache,
                      [&](std::string_view name) { return starts_with(name, CAMERA_PREFIX) && !id_in(name, keep); });
}

void drop_stream_textures_except(TextureCache& cache, std::span<const std::int64_t> keep) {
  drop_textures_where(cache,
                      [&](std::string_view name) { return starts_with(name, STREAM_PREFIX) && !id_in(name, keep); });
}

void drop_stream_textures(TextureCache& cache) {
  drop_textures_where(cache,
                      [](std::string_view name) { return starts_with(name, STREAM_PREFIX) || name == "screen"; });
}

void retain_requested_images(TextureCache& cache, const std::unordered_set<std::string>& keep) {
  // Keys of another length are kept whatever `keep` says, since this rule covers art keys alone.
  std::erase_if(cache.art_requested,
                [&](const std::string& key) { return key.size() == ART_KEY_BYTES && !keep.contains(key); });
}

void drop_40_char_entries(TextureCache& cache) {
  std::erase_if(cache.art_requested, [](const std::string& key) { return key.size() == FILE_ID_BYTES; });
}

void expire_call_reactions(std::unordered_map<std::int64_t, CallReaction>& reactions, Instant now) {
  // The bound is inclusive: a reaction aged 2.9 s stays, one aged exactly 3.0 s goes.
  std::erase_if(reactions, [&](const auto& entry) { return now - entry.second.at >= REACTION_LIFETIME; });
}

void drop_preview_texture(AppState& app) {
  app.capture_preview.reset();
  if (auto it = app.textures.textures.find("preview-frame"); it != app.textures.textures.end()) app.textures.retire(it);
}
