// Textures the interface draws, by name. The interface thread owns them all;
// a TextureHost turns pixels into GPU textures (OpenGL in the client, a
// recording stand-in in headless tests).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct AnimatedImage;  // chat/animation.h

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

struct TextureCache {
  static constexpr std::size_t max_animations = 40;
  static constexpr std::size_t art_keys_per_frame = 12;

  std::shared_ptr<TextureHost> host;
  std::map<std::string, Texture> textures;
  std::map<std::string, std::shared_ptr<AnimatedImage>> animations;
  std::set<std::string> art_requested;
  std::vector<std::string> art_queue;

  const Texture* find(const std::string& name) const {
    auto it = textures.find(name);
    return it == textures.end() ? nullptr : &it->second;
  }
  // Creates or replaces the texture of that name.
  const Texture& put(const std::string& name, const std::uint8_t* rgba, int width, int height);
  void remove(const std::string& name);
  // Drops every texture and animation whose name is not in `keep`.
  void retain_only(const std::set<std::string>& keep);
};
