// A picture in YUV 4:2:0 with the three planes packed one after another (Y,
// then U, then V); the chroma planes are half the size rounded up. The video
// encoder takes it, the decoders give it out, and the interface uploads its
// planes as they are: the shader turns them into colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct I420Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> planes;
  std::uint32_t chroma_width() const { return (width + 1) / 2; }
  std::uint32_t chroma_height() const { return (height + 1) / 2; }
  std::size_t chroma_bytes() const { return std::size_t(chroma_width()) * chroma_height(); }
  std::size_t byte_size() const { return std::size_t(width) * height + 2 * chroma_bytes(); }
  // Whether the planes hold as many bytes as the size needs.
  bool complete() const { return width > 0 && height > 0 && planes.size() >= byte_size(); }
  std::uint8_t* y() { return planes.data(); }
  std::uint8_t* u() { return planes.data() + std::size_t(width) * height; }
  std::uint8_t* v() { return u() + chroma_bytes(); }
  const std::uint8_t* y() const { return planes.data(); }
  const std::uint8_t* u() const { return planes.data() + std::size_t(width) * height; }
  const std::uint8_t* v() const { return u() + chroma_bytes(); }
  void resize(std::uint32_t w, std::uint32_t h) {
    width = w;
    height = h;
    planes.resize(byte_size());
  }
};
