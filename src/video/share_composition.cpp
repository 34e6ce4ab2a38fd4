/*
 * Turns the settings and the share dialog's data into the composition a session starts with. The
 * crop and the inset's index come from the dialog, while the inset's layout comes from the
 * settings. Reading a layout and unpacking one both hold the corner in 0..3 and the percent in
 * 12..40, so either result is in range.
 */
#include "video/share_composition.h"

#include <algorithm>

#include "base/json_access.h"
#include "state/app_state.h"
#include "video/share_dialog_logic.h"

PipLayout read_pip_layout(const nlohmann::json& settings) {
  PipLayout layout;
  layout.corner = static_cast<std::uint8_t>(json_i64_clamped(settings, "pip_corner", 3, 0, 3));
  layout.percent = static_cast<std::uint8_t>(json_i64_clamped(settings, "pip_percent", 24, 12, 40));
  const nlohmann::json& mirror = json_at(settings, "pip_mirror");
  layout.mirror = mirror.is_boolean() && mirror.get<bool>() ? 1 : 0;
  return layout;
}

std::uint32_t pack_pip_layout(const PipLayout& layout) {
  return std::uint32_t(layout.percent) << 16 | std::uint32_t(layout.corner) << 8 | (layout.mirror ? 1u : 0u);
}

// Clamps again, as a packed value can hold more than the ranges allow: 0 becomes percent 12,
// corner 0, unmirrored.
PipLayout unpack_pip_layout(std::uint32_t packed) {
  PipLayout layout;
  layout.percent = static_cast<std::uint8_t>(std::clamp<std::uint32_t>((packed >> 16) & 0xFF, 12, 40));
  layout.corner = static_cast<std::uint8_t>(std::min<std::uint32_t>((packed >> 8) & 0xFF, 3));
  layout.mirror = packed & 1;
  return layout;
}

ShareComposition read_share_composition(const AppState& app) {
  ShareComposition out;
  const nlohmann::json& data = app.dialog_data;
  if (json_as_i64(json_at(data, "kind")) == 2) return out;
  out.crop = read_crop_rect(data, "crop");
  const auto inset = json_as_i64(json_at(data, "inset"));
  // A missing or out-of-range index costs only the inset; the crop read above is still returned.
  if (!inset || *inset < 0 || *inset >= static_cast<std::int64_t>(app.share_sources.size())) return out;
  const auto& source = app.share_sources[static_cast<std::size_t>(*inset)];
  if (!source || source->kind != 2 || app.camera_capture) return out;
  out.camera = *source;
  out.layout = read_pip_layout(app.settings);
  return out;
}
