// A picture pasted from the clipboard (Ctrl+Shift+V) becomes "Kestrune.png"
// in the upload dialog, with a preview. The checks and the encoding are pure;
// the paste itself reads the clipboard through the platform layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "state/app_state.h"
#include "media/image_decode.h"
#include "state/dialog_state.h"
#include "platform/clipboard_image.h"

inline constexpr const char* NOTICE_CLIPBOARD_IMAGE = "Скопируйте изображение размером до 24 мегапикселей";
inline constexpr const char* PASTED_IMAGE_NAME = "Kestrune.png";
inline constexpr const char* CLIPBOARD_TEXTURE = UPLOAD_PREVIEW_TEXTURE;
// Larger pictures are refused.
inline constexpr int CLIPBOARD_MAX_SIDE = 8192;
inline constexpr std::uint64_t CLIPBOARD_MAX_PIXELS = 24'000'000;
// The preview in the upload dialog fits in this box.
inline constexpr int CLIPBOARD_PREVIEW_WIDTH = 402;
inline constexpr int CLIPBOARD_PREVIEW_HEIGHT = 215;

// Both sides 1..8192, at most 24 megapixels, and at least width × height × 4
// bytes of pixels (the product checked for overflow).
bool clipboard_image_acceptable(int width, int height, std::size_t rgba_bytes);

// PNG of 8-bit RGBA pixels; none when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_rgba_png(const std::uint8_t* rgba, int width, int height);

// The preview's size: the picture scaled to fit 402 × 215, aspect kept, at least 1 × 1.
std::pair<int, int> clipboard_preview_size(int width, int height);

// Checks, encodes and previews `image` and opens the upload dialog with it;
// the notice on any failure (nothing else changes then).
void paste_clipboard_image(AppState& app, const std::optional<RgbaImage>& image);

// The limits of a pasted picture: those above, checked before the pixels
// exist. 16-bit pictures count twice while they are decoded.
inline constexpr ImageLimits CLIPBOARD_IMAGE_LIMITS{CLIPBOARD_MAX_SIDE, CLIPBOARD_MAX_SIDE, CLIPBOARD_MAX_PIXELS * 8,
                                                    CLIPBOARD_MAX_PIXELS};

// PNG bytes from the clipboard through the checked decoder (the format must
// be PNG, its header within the limits, its pixel data inflating to no more
// than the header says); none otherwise.
std::optional<RgbaImage> decode_clipboard_png(std::span<const std::uint8_t> png);
// The clipboard's picture, read and decoded as above.
std::optional<RgbaImage> read_clipboard_image(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
