// A picture on the GPU and the host that makes one from pixels (OpenGL in the
// client, a recording stand-in in headless tests). The interface thread owns
// every texture.
#pragma once

#include <cstdint>

#include "media/i420_picture.h"

struct Texture {
  std::uint64_t id = 0;  // the renderer's handle; 0 = none
  int width = 0;
  int height = 0;
  // A video picture kept as its YUV 4:2:0 planes: `id` is the luma plane and
  // these the two chroma planes; painters hand it to the renderer's YUV shader.
  std::uint64_t u_plane = 0, v_plane = 0;
  bool planar() const { return u_plane != 0 && v_plane != 0; }
  void* imgui_id() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }
};

class TextureHost {
 public:
  virtual ~TextureHost() = default;
  // RGBA8 pixels, row-major, width * height * 4 bytes. Linear filtering, no mipmaps.
  virtual Texture create(const std::uint8_t* rgba, int width, int height) = 0;
  // The same with nearest-neighbour sampling, for pictures whose pixels must
  // stay sharp squares when drawn larger (a QR code).
  virtual Texture create_pixelated(const std::uint8_t* rgba, int width, int height) {
    return create(rgba, width, height);
  }
  // Replaces the pixels; the size may change.
  virtual void update(Texture& texture, const std::uint8_t* rgba, int width, int height) = 0;
  // A video picture as three single-channel textures (luma at full size,
  // chroma at half), turned into colours when drawn. A video picture never
  // passes through RGBA on the processor: at 1080p that costs more than a
  // frame's time and the RGBA texture over twice the memory of the planes.
  // A host without planes makes a plain texture of the picture's size.
  virtual Texture create_planes(const I420Picture& picture) {
    return create(nullptr, int(picture.width), int(picture.height));
  }
  // Replaces the planes; the size may change, and a plain texture becomes one of planes.
  virtual void update_planes(Texture& texture, const I420Picture& picture) {
    update(texture, nullptr, int(picture.width), int(picture.height));
  }
  // Frees the texture (all three planes of a video picture).
  virtual void destroy(const Texture& texture) = 0;
};

// A host for frames drawn without a renderer: it hands out ids and keeps nothing.
class HeadlessTextureHost final : public TextureHost {
 public:
  Texture create(const std::uint8_t*, int width, int height) override { return {++last_, width, height}; }
  void update(Texture& texture, const std::uint8_t*, int width, int height) override {
    texture.width = width;
    texture.height = height;
  }
  Texture create_planes(const I420Picture& picture) override {
    Texture t{++last_, int(picture.width), int(picture.height)};
    t.u_plane = ++last_;
    t.v_plane = ++last_;
    return t;
  }
  void update_planes(Texture& texture, const I420Picture& picture) override {
    texture.width = int(picture.width);
    texture.height = int(picture.height);
  }
  void destroy(const Texture&) override {}

 private:
  std::uint64_t last_ = 0;
};
