// The OpenGL side of video pictures kept as YUV planes: single-channel plane
// textures, and the draw callback that switches the toolkit's renderer to a
// shader turning the three planes into colours (BT.601, limited range).
#pragma once

#include <cstdint>

#include "media/texture.h"

struct ImDrawList;
struct ImDrawCmd;

// Makes a planar texture of the picture; a texture of another kind is replaced.
Texture create_plane_textures(const I420Picture& picture);
// Replaces the planes; a plain texture becomes one of planes.
void update_plane_textures(Texture& texture, const I420Picture& picture);
// Frees the chroma planes of a planar texture (the caller frees `id`).
void destroy_chroma_planes(const Texture& texture);

// The toolkit draw callback (see ui/video_picture.h) for the current context.
void use_yuv_shader(const ImDrawList* list, const ImDrawCmd* command);
