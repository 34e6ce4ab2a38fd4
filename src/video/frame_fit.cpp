/*
 * Computes where shared pixels go and paints the two results made here, the inset and the preview.
 * Cropping, encode size and inset placement are pure arithmetic that answers none when the result
 * would be too small. draw_inset expects a placement that place_inset made for the same work
 * picture size and writes straight into that picture, while fit_preview_frame builds a separate
 * RGBA copy.
 */
#include "video/frame_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include "ui/theme.h"

namespace {
// A theme colour as one pixel of the BGRA pictures the share composes.
constexpr std::uint32_t bgra_pixel(ImU32 color) {
  // Packed as 0xAARRGGBB, which a little-endian machine stores as the bytes B, G, R, A; draw_inset
  // writes whole pixels as such 32-bit values.
  return ((color >> IM_COL32_A_SHIFT) & 0xFF) << 24 | ((color >> IM_COL32_R_SHIFT) & 0xFF) << 16 |
         ((color >> IM_COL32_G_SHIFT) & 0xFF) << 8 | ((color >> IM_COL32_B_SHIFT) & 0xFF);
}
constexpr std::uint32_t INSET_BORDER_PIXEL = bgra_pixel(CAMERA_INSET_BORDER);
constexpr float INSET_MAX_HEIGHT_SHARE = 0.48f;
constexpr std::uint32_t INSET_MIN_PICTURE = 32;
}  // namespace

std::optional<PixelRect> crop_pixels(const CropRect& c, std::uint32_t w, std::uint32_t h) {
  if (!(c.t < c.b && c.l < c.r && c.r <= 1000 && c.b <= 1000)) return std::nullopt;
  const std::uint64_t W = w, H = h;
  // The near edges round up and the far edges down, so no pixel outside the crop gets in: 333 to
  // 667 of 1920 columns gives 640 to 1280, since 639.36 goes up and 1280.64 goes down.
  const std::uint64_t x0 = (c.l * W + 999) / 1000, y0 = (c.t * H + 999) / 1000;
  const std::uint64_t x1 = c.r * W / 1000, y1 = c.b * H / 1000;
  // The edges can cross on a thin crop, and unsigned subtraction would wrap: 501 to 502 of 100
  // columns gives x0 = 51 and x1 = 50, which counts as width 0.
  const std::uint64_t cw = x1 > x0 ? x1 - x0 : 0, ch = y1 > y0 ? y1 - y0 : 0;
  if (cw < SHARE_MIN_SIDE || ch < SHARE_MIN_SIDE) return std::nullopt;
  return PixelRect{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(cw), std::uint32_t(ch)};
}

std::optional<FitSize> fit_encode_size(std::uint32_t w, std::uint32_t h, std::uint32_t target) {
  if (w == 0 || h == 0) return std::nullopt;
  const double T = target;
  // The tightest of three bounds: box height, box width, no enlargement. A 3440 x 1440 picture at
  // target 1080 is bound by width (1920 / 3440 = 0.558), so its 1440 lines become 803, then 802 to
  // suit the halved chroma planes.
  const double s = std::min({T / h, (16.0 * T / 9.0) / w, 1.0});
  const double dw = std::clamp(std::floor(w * s), 0.0, 4294967295.0);
  const double dh = std::clamp(std::floor(h * s), 0.0, 4294967295.0);
  if (dw < SHARE_MIN_SIDE || dh < SHARE_MIN_SIDE) return std::nullopt;
  return FitSize{std::uint32_t(dw) & ~1u, std::uint32_t(dh) & ~1u};
}

std::optional<InsetPlacement> place_inset(std::uint32_t W, std::uint32_t H, std::uint32_t cam_w, std::uint32_t cam_h,
                                          const PipLayout& layout) {
  if (cam_w == 0 || cam_h == 0 || W < INSET_MIN_PICTURE || H < INSET_MIN_PICTURE) return std::nullopt;
  const float p = float(std::clamp<int>(layout.percent, 12, 40));
  // The percentage sets the width unless the height would pass 48 % of the picture. On 1920 x 1080
  // at 24 %, a 640 x 360 camera scales by 0.72 to 461 x 259; with margin 24, corner 3 puts it at
  // 1435, 797. An upright 360 x 640 camera is bound by height instead and becomes 292 x 518.
  const float s = std::min(p * float(W) / (100.0f * float(cam_w)), float(H) * INSET_MAX_HEIGHT_SHARE / float(cam_h));
  const auto iw = std::uint32_t(std::lround(float(cam_w) * s)), ih = std::uint32_t(std::lround(float(cam_h) * s));
  if (iw < 2 || ih < 2 || iw > W || ih > H) return std::nullopt;
  const std::uint32_t margin = std::max(std::min(W, H) / 45, 2u);
  InsetPlacement out;
  out.width = iw;
  out.height = ih;
  out.x = (layout.corner & 1) ? W - margin - iw : margin;
  out.y = (layout.corner & 2) ? H - margin - ih : margin;
  const std::uint32_t m = std::min(iw, ih);
  out.radius = std::max(m / 13, 2u);
  out.border = m < 90 ? 1 : std::min(m / 90, 4u);
  return out;
}

void draw_inset(std::span<std::uint8_t> work, std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> camera,
                std::uint32_t cam_w, std::uint32_t cam_h, const InsetPlacement& place, bool mirror) {
  if (place.x + place.width > w || place.y + place.height > h) return;
  if (work.size() < std::size_t(w) * h * 4 || camera.size() < std::size_t(cam_w) * cam_h * 4) return;
  const std::uint32_t iw = place.width, ih = place.height;
  // The camera picture at the inset's size, mirrored when asked.
  std::vector<std::uint8_t> scaled(std::size_t(iw) * ih * 4);
  libyuv::ARGBScale(camera.data(), int(cam_w) * 4, int(cam_w), int(cam_h), scaled.data(), int(iw) * 4, int(iw), int(ih),
                    libyuv::kFilterNone);
  if (mirror) {
    std::vector<std::uint8_t> flipped(scaled.size());
    libyuv::ARGBMirror(scaled.data(), int(iw) * 4, flipped.data(), int(iw) * 4, int(iw), int(ih));
    scaled.swap(flipped);
  }
  const std::int64_t K = place.radius, d = place.border;
  // Squared distances avoid roots. With radius 19 and border 2, outer is 361 and inner 289: the
  // corner pixel has 361 + 361 = 722 and stays untouched, while mid-row the top two lines (361,
  // 324) are border and the third (289) is camera.
  const std::int64_t outer = K * K, inner = (K - d) * (K - d);
  // How far a position reaches into the corner zone, from either end: K at the first and last
  // pixel, 0 from K pixels inwards.
  auto distance = [&](std::int64_t i, std::int64_t n) { return std::max<std::int64_t>(K - std::min(i, n - 1 - i), 0); };
  for (std::uint32_t j = 0; j < ih; ++j) {
    auto* dst = reinterpret_cast<std::uint32_t*>(work.data() + (std::size_t(place.y + j) * w + place.x) * 4);
    const auto* src = reinterpret_cast<const std::uint32_t*>(scaled.data() + std::size_t(j) * iw * 4);
    const std::int64_t dy = distance(j, ih);
    // Only the first and last K columns of a row can fall outside the
    // rounded rectangle or on its border; the middle is copied whole, apart
    // from the border rows at the top and bottom.
    const std::uint32_t edge = std::min<std::uint32_t>(std::uint32_t(K), iw / 2);
    auto pixel = [&](std::uint32_t i) {
      const std::int64_t dx = distance(i, iw), q = dx * dx + dy * dy;
      if (q > outer) return;
      dst[i] = q > inner ? INSET_BORDER_PIXEL : src[i];
    };
    for (std::uint32_t i = 0; i < edge; ++i) pixel(i);
    if (dy * dy > inner) {
      for (std::uint32_t i = edge; i < iw - edge; ++i) pixel(i);
    } else {
      std::memcpy(dst + edge, src + edge, std::size_t(iw - 2 * edge) * 4);
    }
    for (std::uint32_t i = iw - edge; i < iw; ++i) pixel(i);
  }
}

PreviewFrame fit_preview_frame(std::span<const std::uint8_t> bgra, std::uint32_t w, std::uint32_t h, bool large) {
  PreviewFrame out;
  if (w == 0 || h == 0 || bgra.size() < std::size_t(w) * h * 4) return out;
  const float bw = large ? 960.0f : 380.0f, bh = large ? 540.0f : 200.0f;
  const float s = std::min({bw / float(w), bh / float(h), 1.0f});
  // At least one pixel each way: a 3800 x 1 strip scales by 0.1 in the small box and would
  // otherwise lose its only line.
  const auto ow = std::uint32_t(std::max(float(w) * s, 1.0f)), oh = std::uint32_t(std::max(float(h) * s, 1.0f));
  std::vector<std::uint8_t> scaled(std::size_t(ow) * oh * 4);
  libyuv::ARGBScale(bgra.data(), int(w) * 4, int(w), int(h), scaled.data(), int(ow) * 4, int(ow), int(oh),
                    libyuv::kFilterNone);
  out.rgba.resize(scaled.size());
  // Captured pixels are opaque already (the capture sets alpha).
  libyuv::ARGBToABGR(scaled.data(), int(ow) * 4, out.rgba.data(), int(ow) * 4, int(ow), int(oh));
  out.width = ow;
  out.height = oh;
  out.width_f = float(ow);
  out.height_f = float(oh);
  return out;
}
