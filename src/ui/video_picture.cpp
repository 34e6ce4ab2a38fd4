/*
 * Draws video textures into rectangles, with a shader switch round the image when the texture is
 * planar and a callback is installed. `paint_stream_picture` gets the target rectangle and UV
 * window from `place_picture` and passes both to `paint_video_texture`.
 */
#include "ui/video_picture.h"

#include <algorithm>
#include <cmath>

#include "ui/context_state.h"
#include "ui/widgets.h"

namespace {
struct PlanarShader {
  PlanarShaderCallback callback = nullptr;
};
}  // namespace

void install_planar_shader(PlanarShaderCallback callback) {
  context_state<PlanarShader>("planar-shader").callback = callback;
}

void* pack_planes(std::uint64_t u_plane, std::uint64_t v_plane) {
  // Each handle keeps its low 32 bits: u 5 and v 7 become 0x0000000700000005. The result is a
  // number in a pointer's clothes, never to be dereferenced, and needs 64-bit pointers to carry v.
  const std::uint64_t packed = (v_plane << 32) | (u_plane & 0xFFFFFFFFu);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(packed));
}

std::pair<std::uint32_t, std::uint32_t> unpack_planes(const void* data) {
  const auto packed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
  return {static_cast<std::uint32_t>(packed & 0xFFFFFFFFu), static_cast<std::uint32_t>(packed >> 32)};
}

void paint_video_texture(ImDrawList* draw, const Texture& texture, const ImRect& rect, ImVec2 uv0, ImVec2 uv1,
                         float rounding) {
  if (draw == nullptr || texture.id == 0) return;
  const PlanarShaderCallback shader =
      texture.planar() ? context_state<PlanarShader>("planar-shader").callback : nullptr;
  if (shader) draw->AddCallback(shader, pack_planes(texture.u_plane, texture.v_plane));
  draw->AddImageRounded(texture.imgui_id(), rect.Min, rect.Max, uv0, uv1, ImGui::GetColorU32(IM_COL32_WHITE),
                        std::max(rounding, 0.0f));
  // Without the reset, whatever follows in this draw list would still go through the YUV shader.
  if (shader) draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

PicturePlacement place_picture(int width, int height, const ImRect& rect, bool whole) {
  PicturePlacement out;
  out.rect = rect;
  if (width <= 0 || height <= 0) return out;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  if (!whole) {
    cover_uv(rect.GetSize(), aspect, out.uv0, out.uv1);
    return out;
  }
  // The full width is tried first: 1600 × 900 in a 400 × 400 rectangle gives 400 × 225. For 900 ×
  // 1600 the height would be 711, so it is held at 400 and the width becomes 225.
  float w = rect.GetWidth(), h = w / aspect;
  if (h > rect.GetHeight()) {
    h = rect.GetHeight();
    w = h * aspect;
  }
  const ImVec2 c = rect.GetCenter();
  out.rect = ImRect(ImVec2(c.x - w / 2, c.y - h / 2), ImVec2(c.x + w / 2, c.y + h / 2));
  return out;
}

void paint_stream_picture(ImDrawList* draw, const Texture& texture, const ImRect& rect, bool whole, float rounding) {
  if (texture.width <= 0 || texture.height <= 0) return;
  const PicturePlacement p = place_picture(texture.width, texture.height, rect, whole);
  paint_video_texture(draw, texture, p.rect, p.uv0, p.uv1, rounding);
}
