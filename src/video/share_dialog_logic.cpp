/*
 * Turns the dialog's JSON data and the settings into plain values and texts, without drawing or
 * touching the application record. Crops pass through in whole thousandths of the source:
 * crop_from_drag makes a draft, crop_draft_acceptable judges it, and crop_rect_json and
 * read_crop_rect convert to and from the stored form. Quality is read in two ways, by
 * read_quality_keys for the controls and by start_share_quality for the share itself. No function
 * keeps state between calls, so results depend on the arguments alone.
 */
#include "video/share_dialog_logic.h"

#include <algorithm>
#include <cmath>

#include "base/json_access.h"
#include "base/utf8.h"
#include "ui/text_fit.h"

namespace {
constexpr std::int64_t CROP_SCALE = 1000;
constexpr std::int64_t CROP_MIN_SIDE = 60;  // thousandths: 6 % of the source each way
constexpr std::size_t HEADING_NAME_CHARS = 36;

// Clamps while the value is still signed, so a stored -5 becomes 0 and not a huge unsigned number.
// Each edge is treated alone: a stored "l" beyond "r" comes through crossed, and callers have to
// cope with that.
std::uint32_t crop_edge(const nlohmann::json& crop, std::string_view key, std::int64_t fallback) {
  const auto value = json_as_i64(json_at(crop, key)).value_or(fallback);
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, CROP_SCALE));
}

// Crossed edges count as length 0; subtracting the unsigned values directly would wrap to a huge
// length and pass the minimum-side test.
std::int64_t positive_difference(std::uint32_t low, std::uint32_t high) {
  return high > low ? std::int64_t(high) - std::int64_t(low) : 0;
}

// Tenths of a percent as the shortest decimal: 455 -> "45.5", 600 -> "60".
std::string tenths_text(std::int64_t thousandths) {
  // Expects 0 or more, which positive_difference gives; a negative remainder would put a second
  // minus sign after the point.
  std::string out = std::to_string(thousandths / 10);
  if (thousandths % 10 != 0) out += "." + std::to_string(thousandths % 10);
  return out;
}

std::string quality_key(bool camera_form, const char* name) {
  return std::string(camera_form ? "camera_" : "video_") + name;
}

// A name cut to `chars` characters, the last of them "…" when it was longer.
std::string cut_with_ellipsis(std::string_view text, std::size_t chars) {
  // Length is counted in characters, not bytes, so a Cyrillic name is not cut at half the limit.
  // `chars` must be at least 1, since the unsigned `chars - 1` would wrap at 0.
  if (utf8_length(text) <= chars) return std::string(text);
  return ellipsize(text, chars - 1);
}
}  // namespace

CropRect read_crop_rect(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& crop = json_at(object, key);
  return CropRect{crop_edge(crop, "l", 0), crop_edge(crop, "t", 0), crop_edge(crop, "r", CROP_SCALE),
                  crop_edge(crop, "b", CROP_SCALE)};
}

// Writes the edges unchecked under the keys read_crop_rect looks up; clamping happens on the way
// back in.
nlohmann::json crop_rect_json(const CropRect& crop) {
  return nlohmann::json{{"b", crop.b}, {"l", crop.l}, {"r", crop.r}, {"t", crop.t}};
}

CropRect crop_from_drag(DragPoint press, DragPoint now, float left, float top, float width, float height) {
  // The negated comparisons also catch NaN, which `width <= 0` would let through to the division.
  if (!(width > 0) || !(height > 0)) return CropRect{};
  auto clamp_x = [&](float x) { return std::clamp(x, left, left + width); };
  auto clamp_y = [&](float y) { return std::clamp(y, top, top + height); };
  // Clamping comes before the edges are sorted, so a drag released outside the picture ends at its
  // border.
  const double x0 = clamp_x(press.x), x1 = clamp_x(now.x), y0 = clamp_y(press.y), y1 = clamp_y(now.y);
  auto up = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0, 1000.0)); };
  auto down = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, 1000.0)); };
  CropRect out;
  out.l = up((std::min(x0, x1) - left) / width * 1000.0);
  out.t = up((std::min(y0, y1) - top) / height * 1000.0);
  out.r = down((std::max(x0, x1) - left) / width * 1000.0);
  out.b = down((std::max(y0, y1) - top) / height * 1000.0);
  return out;
}

// A side from 100 to 159 is 59 thousandths and is refused; 100 to 160 passes. A draft over the
// whole source is refused because it would crop nothing.
bool crop_draft_acceptable(bool picture_exists, const CropRect& draft) {
  return picture_exists && positive_difference(draft.l, draft.r) >= CROP_MIN_SIDE &&
         positive_difference(draft.t, draft.b) >= CROP_MIN_SIDE && !draft.whole();
}

std::string crop_size_text(const CropRect& crop) {
  return tenths_text(positive_difference(crop.l, crop.r)) + " × " + tenths_text(positive_difference(crop.t, crop.b)) +
         " % источника";
}

// "camera_only" is tested first, so a "kind" left in the data cannot change the tab of the camera
// form. A "kind" of 2 without that flag gives 1, so the flag is the one way to the camera.
int share_tab_kind(const nlohmann::json& data) {
  if (json_bool_or(data, "camera_only", false)) return 2;
  const auto kind = json_as_i64(json_at(data, "kind"));
  return kind && *kind <= 0 ? 0 : 1;
}

std::int64_t share_selected_index(const nlohmann::json& data) {
  return json_as_i64(json_at(data, "selected")).value_or(-1);
}

// The kind test rejects an index that points at a source of another tab. The pointer is borrowed
// from the list's shared_ptr and must not be kept once the list may be rebuilt.
const ShareSource* selected_share_source(const std::vector<std::shared_ptr<ShareSource>>& sources, std::int64_t index,
                                         int kind) {
  if (index < 0 || index >= static_cast<std::int64_t>(sources.size())) return nullptr;
  const ShareSource* source = sources[static_cast<std::size_t>(index)].get();
  return source && source->kind == kind ? source : nullptr;
}

// The video values are returned as stored, without clamping. Missing camera keys borrow the video
// ones under a cap: with "video_height" 1440 and "video_fps" 60 the camera starts at 1080 and 30.
// The bitrate cap of 6 applies only to that borrowed value; a stored "camera_bitrate" may reach
// 24.
QualityKeys read_quality_keys(const nlohmann::json& settings, bool camera_form) {
  QualityKeys video;
  video.height = json_i64_or(settings, "video_height", 1080);
  video.fps = json_i64_or(settings, "video_fps", 30);
  video.bitrate = json_i64_or(settings, "video_bitrate", 6);
  if (!camera_form) return video;
  QualityKeys camera;
  camera.height = std::clamp<std::int64_t>(
      json_i64_or(settings, "camera_height", std::min<std::int64_t>(video.height, 1080)), 480, 1080);
  camera.fps =
      std::clamp<std::int64_t>(json_i64_or(settings, "camera_fps", std::min<std::int64_t>(video.fps, 30)), 15, 30);
  camera.bitrate = std::clamp<std::int64_t>(
      json_i64_or(settings, "camera_bitrate", std::min<std::int64_t>(video.bitrate, 6)), 1, 24);
  return camera;
}

void write_quality_keys(nlohmann::json& settings, bool camera_form, const QualityKeys& keys) {
  // Indexing by key throws on a JSON array or number and turns null into an object, so anything
  // but an object is left alone.
  if (!settings.is_object()) return;
  settings[quality_key(camera_form, "height")] = keys.height;
  settings[quality_key(camera_form, "fps")] = keys.fps;
  settings[quality_key(camera_form, "bitrate")] = keys.bitrate;
}

// The results are positions in RESOLUTION_PRESETS and must change together with its order. The
// camera form shows only the first three, which its 1080 cap matches.
std::size_t resolution_preset_index(std::int64_t height) {
  switch (height) {
    case 480:
      return 0;
    case 720:
      return 1;
    case 1440:
      return 3;
    case 2160:
      return 4;
    default:
      return 2;
  }
}

std::size_t frame_rate_index(std::int64_t fps) { return fps == 15 ? 0 : fps == 60 ? 2 : 1; }

// Missing keys take fixed defaults here, even for the camera, which does not borrow the video
// values as in read_quality_keys. The quality column writes its keys back on each draw, so
// normally they are present.
ShareQuality start_share_quality(const nlohmann::json& settings, bool camera, bool sound) {
  ShareQuality q;
  q.height = static_cast<std::uint32_t>(json_i64_clamped(settings, quality_key(camera, "height"), 1080, 480, 2160));
  q.fps = static_cast<std::uint32_t>(json_i64_clamped(settings, quality_key(camera, "fps"), 30, 15, 60));
  q.mbps = static_cast<std::uint32_t>(json_i64_clamped(settings, quality_key(camera, "bitrate"), 6, 1, 24));
  q.slides = json_bool_or(settings, "slides", false);
  q.cursor = json_bool_or(settings, "cursor", true);
  q.sound = sound;
  return q;
}

// The order of the tests picks the text: no source, then camera, then crop, then window or
// monitor. The warning flag is settled beforehand, so a cropped monitor without sound gets the
// crop text and still the warning colour.
SummaryNote share_summary_note(bool valid_source, int kind, bool cropped, bool sound) {
  const bool warning = sound || kind == 0;
  if (!valid_source) return {"Сначала выберите источник слева.", warning};
  if (kind == 2) return {"Участники голосового канала смогут смотреть видео с выбранной камеры.", warning};
  if (cropped)
    return {sound ? "Зрители увидят выделенную область. Обрезка не ограничивает выбранный источник звука."
                  : "Зрители увидят выделенную область. При изменении размера окна её содержимое может поменяться.",
            warning};
  if (kind == 1)
    return {sound ? "Будет видно выбранное окно. Возможен звук других окон того же приложения."
                  : "Будет видно только выбранное окно. При закрытии окна показ остановится.",
            warning};
  return {sound ? "Зрители увидят весь монитор и услышат другие приложения, включая уведомления."
                : "Зрители увидят весь монитор, включая уведомления.",
          warning};
}

bool share_limit_hint_shown(const nlohmann::json& settings, int kind) {
  if (kind == 2) return false;
  return json_i64_or(settings, "video_height", 1080) > 1439 || json_i64_or(settings, "video_fps", 30) > 30;
}

// A running share outranks the camera inset, so switching keeps its own label even with a camera
// in the picture.
std::string share_start_label(int kind, bool share_running, bool camera_inset) {
  if (kind == 2) return "Включить камеру";
  if (share_running) return "Сменить источник";
  if (camera_inset) return "Начать показ с камерой";
  return "Начать показ";
}

std::string share_viewers_line(const std::vector<std::string>& names) {
  if (names.empty()) return "Зрителей пока нет";
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) joined += ", ";
    joined += names[i];
  }
  return "Смотрят · " + std::to_string(names.size()) + "   " + joined;
}

std::string broadcast_heading(bool paused, std::string_view source_name) {
  return std::string(paused ? "Пауза" : "В эфире") + " · " + cut_with_ellipsis(source_name, HEADING_NAME_CHARS);
}
