/*
 * Carries a picture from the clipboard to the upload dialog: PNG bytes are read and decoded under
 * the limits, then the pixels are checked, encoded as PNG again and scaled into a preview texture.
 * Reading and decoding take no app state; the paste step takes the decoded picture and does all
 * its fallible work before it touches the texture or the dialog.
 */
#include "chat/composer/composer_clipboard.h"

#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "state/actions.h"
#include "chat/messages/attachment.h"

std::optional<RgbaImage> decode_clipboard_png(std::span<const std::uint8_t> png) {
  return decode_image_bytes(png, CLIPBOARD_IMAGE_LIMITS, ImageFormat::png);
}

std::optional<RgbaImage> read_clipboard_image(std::chrono::milliseconds timeout) {
  std::optional<std::vector<std::uint8_t>> png = read_clipboard_png(timeout);
  if (!png) return std::nullopt;
  return decode_clipboard_png(*png);
}

bool clipboard_image_acceptable(int width, int height, std::size_t rgba_bytes) {
  if (width <= 0 || height <= 0 || width > CLIPBOARD_MAX_SIDE || height > CLIPBOARD_MAX_SIDE) return false;
  // Both sides can pass while the area fails: 8192 × 8192 is 67,108,864 pixels, but 6000 × 4000 is
  // exactly 24,000,000 and passes.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > CLIPBOARD_MAX_PIXELS) return false;
  // Keeps the × 4 below from wrapping where size_t is narrow.
  if (pixels > std::numeric_limits<std::size_t>::max() / 4) return false;
  return rgba_bytes >= static_cast<std::size_t>(pixels) * 4;
}

namespace {
// The PNG writer's callback; it appends, so output arriving in several pieces stays in order.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

std::optional<std::vector<std::uint8_t>> encode_rgba_png(const std::uint8_t* rgba, int width, int height) {
  // The width bound keeps the row stride, width * 4, within int. No buffer length is passed, so
  // the caller must have checked that `rgba` holds all the rows.
  if (!rgba || width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 4) return std::nullopt;
  std::vector<std::uint8_t> out;
  if (!stbi_write_png_to_func(append_bytes, &out, width, height, 4, rgba, width * 4) || out.empty())
    return std::nullopt;
  return out;
}

std::pair<int, int> clipboard_preview_size(int width, int height) {
  if (width <= 0 || height <= 0) return {1, 1};
  // The tighter side decides: 4000 × 3000 gives min(0.1005, 0.0717), so 287 × 215. The scale is
  // not capped at 1, so 100 × 50 grows to 402 × 201.
  const double scale = std::min(static_cast<double>(CLIPBOARD_PREVIEW_WIDTH) / width,
                                static_cast<double>(CLIPBOARD_PREVIEW_HEIGHT) / height);
  // A very flat or thin picture can round to 0 on one side; the clamp lifts it to 1.
  const int w = std::clamp(static_cast<int>(std::lround(width * scale)), 1, CLIPBOARD_PREVIEW_WIDTH);
  const int h = std::clamp(static_cast<int>(std::lround(height * scale)), 1, CLIPBOARD_PREVIEW_HEIGHT);
  return {w, h};
}

void paste_clipboard_image(AppState& app, const std::optional<RgbaImage>& image) {
  if (!image || !clipboard_image_acceptable(image->width, image->height, image->rgba.size())) {
    set_notice(app, NOTICE_CLIPBOARD_IMAGE);
    return;
  }
  std::optional<std::vector<std::uint8_t>> png = encode_rgba_png(image->rgba.data(), image->width, image->height);
  if (!png) {
    set_notice(app, NOTICE_CLIPBOARD_IMAGE);
    return;
  }
  const auto [pw, ph] = clipboard_preview_size(image->width, image->height);
  std::vector<std::uint8_t> preview(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4);
  stbir_resize_uint8(image->rgba.data(), image->width, image->height, image->width * 4, preview.data(), pw, ph, pw * 4,
                     4);
  app.textures.remove(CLIPBOARD_TEXTURE);
  app.upload_preview = app.textures.put(CLIPBOARD_TEXTURE, preview.data(), pw, ph);

  PickedFile file;
  file.name = PASTED_IMAGE_NAME;
  // The size must be taken before the next line moves the bytes out.
  file.size = png->size();
  file.bytes = std::move(*png);
  std::vector<PickedFile> files;
  files.push_back(std::move(file));
  open_upload_dialog(app, std::move(files));
}
