// Textures the interface draws, by name. The interface thread owns them all;
// a TextureHost turns pixels into GPU textures (OpenGL in the client, a
// recording stand-in in headless tests).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "media/texture.h"

struct AnimatedImage;  // media/animation.h

struct TextureCache {
  static constexpr std::size_t max_animations = 40;
  static constexpr std::size_t art_keys_per_frame = 12;

  std::shared_ptr<TextureHost> host;
  std::map<std::string, Texture> textures;
  std::map<std::string, std::shared_ptr<AnimatedImage>> animations;
  std::set<std::string> art_requested;
  std::vector<std::string> art_queue;
  // Pictures handed to the decoder thread and not back yet.
  std::set<std::string> pictures_pending;
  // Names whose bytes did not decode, kept as hashes (a Base64 name is the
  // whole picture) and at most this many; "reset" forgets them.
  static constexpr std::size_t max_failed = 4096;
  std::unordered_set<std::size_t> failed;

  bool decode_failed(const std::string& name) const { return failed.contains(std::hash<std::string>{}(name)); }
  void remember_failed(const std::string& name) {
    if (failed.size() >= max_failed) failed.clear();
    failed.insert(std::hash<std::string>{}(name));
  }

  const Texture* find(const std::string& name) const {
    auto it = textures.find(name);
    return it == textures.end() ? nullptr : &it->second;
  }
  // Removed textures wait here until the frame that may still draw them has
  // been rendered; the next frame's start frees them (`free_retired`).
  std::vector<Texture> retired;

  // Creates or replaces the texture of that name.
  const Texture& put(const std::string& name, const std::uint8_t* rgba, int width, int height);
  // Creates or replaces the video picture of that name (kept as its planes).
  const Texture& put_planes(const std::string& name, const I420Picture& picture);
  // Creates or replaces it with nearest-neighbour sampling.
  const Texture& put_pixelated(const std::string& name, const std::uint8_t* rgba, int width, int height);
  void remove(const std::string& name);
  // Moves the texture `from` to the name `to` (a texture already there is
  // freed after this frame); false when there is no `from`.
  bool rename(const std::string& from, const std::string& to);
  // Takes the entry out of the map now and frees its texture after this frame.
  void retire(std::map<std::string, Texture>::iterator entry);
  // Frees the textures removed before this frame began.
  void free_retired();
  // Drops every texture and animation whose name is not in `keep`.
  void retain_only(const std::set<std::string>& keep);
};
