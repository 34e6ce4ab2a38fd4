// Fingerprints of a toolkit frame, to tell whether the next frame can differ.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImDrawData;
struct ImGuiContext;

// Everything the frame would draw. The same value as the frame presented
// before means the GPU work and the swap can be skipped.
std::uint64_t draw_data_fingerprint(const ImDrawData* data);

// Where every window stands and how much its contents took in this frame.
// The toolkit sizes an auto-sized window from what its contents measured in
// the frame before, and draws nothing of a window that is still being
// measured, so a frame can look the same as the last one while the next will
// not: the layout has settled only when this stays the same.
std::uint64_t layout_fingerprint(const ImGuiContext& context);

// A fingerprint of a picture's bytes, fast enough to run on every preview
// picture: the same value means the same picture, so nothing needs uploading.
std::uint64_t pixels_fingerprint(const std::uint8_t* bytes, std::size_t size);
