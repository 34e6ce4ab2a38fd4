#include "state/textures.h"

const Texture& TextureCache::put(const std::string& name, const std::uint8_t* rgba, int width, int height) {
  auto it = textures.find(name);
  if (it != textures.end()) {
    host->update(it->second, rgba, width, height);
    return it->second;
  }
  return textures.emplace(name, host->create(rgba, width, height)).first->second;
}

const Texture& TextureCache::put_pixelated(const std::string& name, const std::uint8_t* rgba, int width, int height) {
  remove(name);
  return textures.emplace(name, host->create_pixelated(rgba, width, height)).first->second;
}

void TextureCache::remove(const std::string& name) {
  auto it = textures.find(name);
  if (it == textures.end()) return;
  host->destroy(it->second);
  textures.erase(it);
  animations.erase(name);
}

void TextureCache::retain_only(const std::set<std::string>& keep) {
  failed.clear();
  for (auto it = textures.begin(); it != textures.end();) {
    if (keep.count(it->first)) {
      ++it;
      continue;
    }
    host->destroy(it->second);
    animations.erase(it->first);
    it = textures.erase(it);
  }
  for (auto it = animations.begin(); it != animations.end();)
    it = keep.count(it->first) ? std::next(it) : animations.erase(it);
}
