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
  animations.erase(name);
  retire(it);
}

void TextureCache::retire(std::map<std::string, Texture>::iterator entry) {
  if (entry->second.id != 0) retired.push_back(entry->second);
  textures.erase(entry);
}

void TextureCache::free_retired() {
  if (retired.empty()) return;
  std::vector<Texture> done;
  done.swap(retired);
  for (const Texture& texture : done) host->destroy(texture);
}

void TextureCache::retain_only(const std::set<std::string>& keep) {
  failed.clear();
  for (auto it = textures.begin(); it != textures.end();) {
    if (keep.count(it->first)) {
      ++it;
      continue;
    }
    animations.erase(it->first);
    auto next = std::next(it);
    retire(it);
    it = next;
  }
  for (auto it = animations.begin(); it != animations.end();)
    it = keep.count(it->first) ? std::next(it) : animations.erase(it);
}
