/*
 * Keeps the name-to-texture map and passes pixel work to the host. Uploads reuse an existing
 * texture where they can; otherwise the old one goes through retire into `retired`, and
 * free_retired destroys it at the start of the next frame, when nothing drawn still refers to it.
 * A returned reference points into the map and lasts until that name is removed.
 */
#include "state/textures.h"

const Texture& TextureCache::put(const std::string& name, const std::uint8_t* rgba, int width, int height) {
  auto it = textures.find(name);
  // A texture stored as video planes is not updated with RGBA pixels; it is retired below and a
  // new one created under the name.
  if (it != textures.end() && !it->second.planar()) {
    host->update(it->second, rgba, width, height);
    return it->second;
  }
  if (it != textures.end()) retire(it);
  return textures.emplace(name, host->create(rgba, width, height)).first->second;
}

const Texture& TextureCache::put_planes(const std::string& name, const I420Picture& picture) {
  auto it = textures.find(name);
  if (it != textures.end()) {
    // Video takes over the name, so an animation registered under it must not go on.
    animations.erase(name);
    host->update_planes(it->second, picture);
    return it->second;
  }
  return textures.emplace(name, host->create_planes(picture)).first->second;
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

bool TextureCache::rename(const std::string& from, const std::string& to) {
  auto it = textures.find(from);
  if (it == textures.end()) return false;
  if (from == to) return true;
  // The handle is copied and the entry erased without retire, because the GPU texture lives on
  // under the new name.
  Texture moved = it->second;
  textures.erase(it);
  animations.erase(from);
  // emplace does not overwrite, so a texture already at `to` has to leave first.
  remove(to);
  textures.emplace(to, moved);
  return true;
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
  // Names that failed to decode are forgotten as well, so decode_failed no longer reports them.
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
  // The loop above reaches only animations that have a texture; this one catches the rest.
  for (auto it = animations.begin(); it != animations.end();)
    it = keep.count(it->first) ? std::next(it) : animations.erase(it);
}
