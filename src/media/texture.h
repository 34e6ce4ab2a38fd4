// A picture on the GPU and the host that makes one from pixels (OpenGL in the
// client, a recording stand-in in headless tests). The interface thread owns
// every texture.
#pragma once

#include <cstdint>

struct Texture {
  std::uint64_t id = 0;  // the renderer's handle; 0 = none
  int width = 0;
  int height = 0;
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
  void destroy(const Texture&) override {}

 private:
  std::uint64_t last_ = 0;
};
