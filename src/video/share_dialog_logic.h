// What the share dialog computes without drawing: the crop rectangle's JSON
// form and the rectangle a drag spans, the tab and selection the data names,
// the quality the settings hold and the one a share starts with, and the
// summary's texts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "video/screen_session.h"

// The crop under `key`: "l" and "t" default to 0, "r" and "b" to 1000, each
// clamped to 0..1000; a missing or non-integer edge takes its default.
CropRect read_crop_rect(const nlohmann::json& object, std::string_view key);
nlohmann::json crop_rect_json(const CropRect& crop);

// The draft a drag spans over a picture at (left, top) of width x height:
// both points are clamped into the picture; the smaller edge rounds up and
// the larger down, so a drag and its reverse give the same rectangle.
struct DragPoint {
  float x = 0, y = 0;
};
CropRect crop_from_drag(DragPoint press, DragPoint now, float left, float top, float width, float height);
// Usable as a crop: a picture exists, at least 60 thousandths each way, not the whole source.
bool crop_draft_acceptable(bool picture_exists, const CropRect& draft);
// (r - l) / 10 and (b - t) / 10 in their shortest decimal form: "45.5 × 60 % источника".
std::string crop_size_text(const CropRect& crop);

// The tab the data selects: 2 in the camera-only form, 0 for an integer "kind"
// of 0 or less, else 1 (a missing key included).
int share_tab_kind(const nlohmann::json& data);
// "selected" as an index, -1 for none (missing, not an integer).
std::int64_t share_selected_index(const nlohmann::json& data);
// The source at `index` when it exists and is of `kind`.
const ShareSource* selected_share_source(const std::vector<std::shared_ptr<ShareSource>>& sources, std::int64_t index,
                                         int kind);

// Quality keys of the settings: "video_" or, in the camera form, "camera_".
struct QualityKeys {
  std::int64_t height = 1080, fps = 30, bitrate = 6;
};
QualityKeys read_quality_keys(const nlohmann::json& settings, bool camera_form);
void write_quality_keys(nlohmann::json& settings, bool camera_form, const QualityKeys& keys);

struct ResolutionPreset {
  const char* label;
  std::uint32_t height;
  std::uint32_t bitrate;
};
inline constexpr ResolutionPreset RESOLUTION_PRESETS[] = {
    {"480p", 480, 2}, {"720p", 720, 4}, {"1080p", 1080, 6}, {"1440p", 1440, 12}, {"4K", 2160, 20}};
inline constexpr std::uint32_t FRAME_RATES[] = {15, 30, 60};
// 480, 720, 1440 and 2160 select their preset; any other height "1080p".
std::size_t resolution_preset_index(std::int64_t height);
// 15 the first, 60 the third, anything else 30.
std::size_t frame_rate_index(std::int64_t fps);

// The quality a share starts with: the prefix's keys clamped (height
// 480..2160, fps 15..60, bitrate 1..24), "slides", "cursor" and the sound flag.
ShareQuality start_share_quality(const nlohmann::json& settings, bool camera, bool sound);

// The summary's note and whether it is the warning colour.
struct SummaryNote {
  std::string text;
  bool warning = false;
};
SummaryNote share_summary_note(bool valid_source, int kind, bool cropped, bool sound);
// The limit hint: not for a camera, and "video_height" above 1439 or "video_fps" above 30.
bool share_limit_hint_shown(const nlohmann::json& settings, int kind);
std::string share_start_label(int kind, bool share_running, bool camera_inset);

// "Смотрят · 2   Аня, Борис", or "Зрителей пока нет".
std::string share_viewers_line(const std::vector<std::string>& names);
// "{} · {}": "В эфире" or "Пауза" and the source's name cut to 36 characters.
std::string broadcast_heading(bool paused, std::string_view source_name);
