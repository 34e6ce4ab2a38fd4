// Painting video pictures. A remote stream's picture is kept as its YUV
// planes (three single-channel textures); the renderer draws it through a
// YUV shader that the shell installs, for each toolkit context, as a draw
// callback. Without one (headless frames) the luma plane is drawn as it is.
#pragma once

#include <cstdint>
#include <utility>

#include "imgui.h"
#include "imgui_internal.h"
#include "media/texture.h"

// Switches the renderer to the YUV shader for the next draw command, with
// the chroma planes' handles in the command's callback data (`unpack_planes`).
using PlanarShaderCallback = void (*)(const ImDrawList* list, const ImDrawCmd* command);
// Installs the callback for the current toolkit context.
void install_planar_shader(PlanarShaderCallback callback);

void* pack_planes(std::uint64_t u_plane, std::uint64_t v_plane);
std::pair<std::uint32_t, std::uint32_t> unpack_planes(const void* data);

// Paints the texture into `rect` showing the UV window uv0..uv1, with rounded corners.
void paint_video_texture(ImDrawList* draw, const Texture& texture, const ImRect& rect, ImVec2 uv0, ImVec2 uv1,
                         float rounding);

// Where a picture of `width` × `height` goes in `rect`: the whole picture
// centred at its aspect (`whole`), or the rectangle itself, then filled by
// the picture's centre (`uv0`..`uv1`).
struct PicturePlacement {
  ImRect rect;
  ImVec2 uv0{0, 0}, uv1{1, 1};
};
PicturePlacement place_picture(int width, int height, const ImRect& rect, bool whole);

// A stream's picture in a rectangle: the whole picture centred, or the
// rectangle covered by its centre. The call view's tiles and the pop-out
// viewer draw streams with it.
void paint_stream_picture(ImDrawList* draw, const Texture& texture, const ImRect& rect, bool whole, float rounding);
