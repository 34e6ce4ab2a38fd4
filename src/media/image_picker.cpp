/*
 * Turns a picked picture into base64 text of a bounded size. One particular target width first
 * tries an animated GIF; if that yields nothing, or for other widths, the file is decoded as a
 * still, scaled and cropped to fill the target, stripped of alpha and tried as JPEG at one quality
 * after another until it is small enough. The resizers serve both paths: triangle for animation
 * frames, Lanczos for stills. Failures come back as an empty result throughout.
 */
#include "media/image_picker.h"

#include <algorithm>
#include <cmath>

#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include "base/base64.h"
#include "media/image_decode.h"
#include "media/image_gif.h"
#include "platform/file_dialog.h"

namespace {

// Called repeatedly by the JPEG writer with successive pieces, hence appending; `context` must be
// a byte vector.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Weights of one output sample over the input samples it reads.
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

double lanczos3(double x) {
  x = std::fabs(x);
  // The formula below is 0 / 0 at the centre, where its limit is 1.
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double pi_x = M_PI * x;
  return 3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x);
}

// For each output sample, finds which inputs it reads and how much each counts. Shrinking 16
// samples to 8 gives scale 2 and support 6; output 4 is centred on 8.5 and reads inputs 3 to 14.
// Samples exactly on the edge of the window are left out, as their weight is zero.
std::vector<Taps> lanczos_taps(int from, int to) {
  std::vector<Taps> taps(static_cast<std::size_t>(to));
  const double scale = double(from) / to;
  const double stretch = std::max(scale, 1.0);  // widen the window when shrinking
  const double support = 3.0 * stretch;
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    int lo = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    // A window that holds no sample falls back to the nearest input, so there is always at least
    // one weight.
    if (hi < lo) lo = hi = std::clamp(static_cast<int>(std::lround(centre)), 0, from - 1);
    Taps& t = taps[i];
    t.first = lo;
    double sum = 0;
    for (int s = lo; s <= hi; ++s) {
      double w = lanczos3((s - centre) / stretch);
      t.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, so flat areas keep their brightness even
    // where the window is cut off at the border. A sum near zero cannot be divided by, so the
    // first input is taken alone.
    if (std::fabs(sum) < 1e-12) {
      t.weights.assign(t.weights.size(), 0.0f);
      t.weights[0] = 1.0f;
    } else {
      for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
  }
  return taps;
}

std::optional<std::string> encode_animated(const std::vector<std::uint8_t>& bytes) {
  auto screen = gif_screen_size(bytes);
  if (!screen || screen->width > ANIMATED_PICK_MAX_SCREEN || screen->height > ANIMATED_PICK_MAX_SCREEN)
    return std::nullopt;
  auto reader = GifReader::open(bytes, ANIMATED_PICK_DECODE_BUDGET);
  if (!reader) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> scaled;
  std::vector<int> delays;
  // Frames beyond the cap are dropped, while a frame skipped for its cost abandons the animation.
  // Each one is scaled before the next step, because the reader reuses its canvas.
  while (scaled.size() < ANIMATED_PICK_MAX_FRAMES) {
    GifReader::Step step = reader->next();
    if (step == GifReader::Step::end) break;
    if (step == GifReader::Step::skipped) return std::nullopt;
    scaled.push_back(resize_to_fill(reader->rgba().data(), screen->width, screen->height, ANIMATED_PICK_SIDE,
                                    ANIMATED_PICK_SIDE, ResizeFilter::triangle));
    if (scaled.back().empty()) return std::nullopt;
    delays.push_back(reader->delay_cs());
  }
  // A single frame is no animation; the caller then handles the file as a still.
  if (scaled.size() < 2) return std::nullopt;
  std::vector<GifEncodeFrame> frames;
  // These entries only point into `scaled`, which must stay alive and unchanged until encoding is
  // done.
  for (std::size_t i = 0; i < scaled.size(); ++i) frames.push_back({scaled[i].data(), delays[i]});
  auto gif = encode_looping_gif(ANIMATED_PICK_SIDE, ANIMATED_PICK_SIDE, frames);
  if (!gif || gif->size() > ANIMATED_PICK_MAX_BYTES) return std::nullopt;
  return base64_encode(*gif);
}

}  // namespace

// The limit applies to JPEG bytes before base64, which adds about a third. Width 100 gets 17,000,
// widths 101 to 256 get 49,000, and larger ones 94,000.
std::size_t picked_jpeg_limit(std::uint32_t target_width) {
  if (target_width < 101) return 17'000;
  if (target_width < 257) return 49'000;
  return 94'000;
}

std::vector<std::uint8_t> resize_to_fill(const std::uint8_t* rgba, int width, int height, int target_width,
                                         int target_height, ResizeFilter filter) {
  if (width < 1 || height < 1 || target_width < 1 || target_height < 1) return {};
  // The larger ratio covers the target on both axes, and the excess is cropped evenly. For 400 x
  // 300 into 100 x 100 the scale is 1/3, giving 133 x 100 with 16 columns cut on the left and 17
  // on the right.
  double scale = std::max(double(target_width) / width, double(target_height) / height);
  int scaled_w = std::max(1, static_cast<int>(std::lround(width * scale)));
  int scaled_h = std::max(1, static_cast<int>(std::lround(height * scale)));
  // Were rounding to leave a side short of the target, the crop below would read outside the
  // scaled picture.
  scaled_w = std::max(scaled_w, target_width);
  scaled_h = std::max(scaled_h, target_height);
  std::vector<std::uint8_t> scaled(std::size_t(scaled_w) * scaled_h * 4);
  if (filter == ResizeFilter::lanczos3) {
    scaled = resize_lanczos3(rgba, width, height, scaled_w, scaled_h);
  } else if (!stbir_resize_uint8_generic(rgba, width, height, width * 4, scaled.data(), scaled_w, scaled_h,
                                         scaled_w * 4, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                         STBIR_COLORSPACE_LINEAR, nullptr)) {
    return {};
  }
  if (scaled.empty()) return {};
  const int x0 = (scaled_w - target_width) / 2, y0 = (scaled_h - target_height) / 2;
  std::vector<std::uint8_t> out(std::size_t(target_width) * target_height * 4);
  for (int y = 0; y < target_height; ++y)
    std::copy_n(&scaled[(std::size_t(y0 + y) * scaled_w + x0) * 4], std::size_t(target_width) * 4,
                &out[std::size_t(y) * target_width * 4]);
  return out;
}

std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* rgba, int width, int height, int target_width,
                                          int target_height) {
  if (width < 1 || height < 1 || target_width < 1 || target_height < 1) return {};
  const auto columns = lanczos_taps(width, target_width);
  const auto rows = lanczos_taps(height, target_height);
  // Rows first: the intermediate is target_width x height of premultiplied floats.
  std::vector<float> middle(std::size_t(target_width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + std::size_t(y) * width * 4;
    float* out = &middle[std::size_t(y) * target_width * 4];
    for (int x = 0; x < target_width; ++x) {
      const Taps& t = columns[x];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const std::uint8_t* px = in + std::size_t(t.first + int(k)) * 4;
        // Colour is weighted by alpha so that the hidden colour of transparent pixels does not
        // bleed into their neighbours. Equal parts of opaque red and transparent green accumulate
        // 127.5 red and 127.5 alpha, which the second pass turns back into full red at alpha 128.
        const float w = t.weights[k], a = px[3] / 255.0f;
        acc[0] += w * px[0] * a;
        acc[1] += w * px[1] * a;
        acc[2] += w * px[2] * a;
        acc[3] += w * px[3];
      }
      std::copy_n(acc, 4, out + std::size_t(x) * 4);
    }
  }
  std::vector<std::uint8_t> result(std::size_t(target_width) * target_height * 4);
  for (int y = 0; y < target_height; ++y) {
    const Taps& t = rows[y];
    for (int x = 0; x < target_width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const float* px = &middle[(std::size_t(t.first + int(k)) * target_width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * px[c];
      }
      std::uint8_t* out = &result[(std::size_t(y) * target_width + x) * 4];
      // The negative lobes of the filter can push sums below 0 or above 255, hence the clamps.
      // Nearly transparent pixels become black instead of being divided by a tiny alpha.
      const float alpha = std::clamp(acc[3], 0.0f, 255.0f);
      const float unpremultiply = alpha > 0.5f ? 255.0f / alpha : 0.0f;
      for (int c = 0; c < 3; ++c) out[c] = std::uint8_t(std::lround(std::clamp(acc[c] * unpremultiply, 0.0f, 255.0f)));
      out[3] = std::uint8_t(std::lround(alpha));
    }
  }
  return result;
}

std::optional<std::string> encode_picked_image(const std::string& path, std::uint32_t target_width,
                                               std::uint32_t target_height) {
  if (target_width < 1 || target_height < 1 || target_width > 16384 || target_height > 16384) return std::nullopt;
  if (target_width == ANIMATED_PICK_TARGET_WIDTH) {
    // Any failure in here, from an oversized file to a GIF that comes out too large, falls through
    // to the still path, which reads the file again under its own limit.
    if (auto bytes = read_file_bytes(path, ANIMATED_PICK_MAX_FILE_BYTES))
      if (auto gif = encode_animated(*bytes)) return gif;
  }
  auto bytes = read_file_bytes(path, STILL_PICK_MAX_FILE_BYTES);
  if (!bytes) return std::nullopt;
  auto image = decode_image_file_bytes(*bytes, path, PICKED_IMAGE_LIMITS);
  if (!image) return std::nullopt;
  // The compressed bytes are no longer needed, so they are released before the resize allocates
  // its buffers.
  bytes->clear();
  bytes->shrink_to_fit();
  const int tw = static_cast<int>(target_width), th = static_cast<int>(target_height);
  RgbaImage filled{tw, th,
                   resize_to_fill(image->rgba.data(), image->width, image->height, tw, th, ResizeFilter::lanczos3)};
  if (filled.rgba.empty()) return std::nullopt;
  image.reset();
  const std::vector<std::uint8_t> rgb = to_rgb8(filled);
  const std::size_t limit = picked_jpeg_limit(target_width);
  // Qualities are tried in the order listed, and the first result strictly below the limit wins:
  // at width 160, 48,999 bytes pass and 49,000 do not. If none fits, there is no result.
  for (int quality : PICK_JPEG_QUALITIES) {
    std::vector<std::uint8_t> jpeg;
    if (!stbi_write_jpg_to_func(append_bytes, &jpeg, tw, th, 3, rgb.data(), quality)) return std::nullopt;
    if (jpeg.size() < limit) return base64_encode(jpeg);
  }
  return std::nullopt;
}

std::optional<std::string> pick_image_file(FileDialog& dialog, std::uint32_t target_width,
                                           std::uint32_t target_height) {
  auto path = dialog.open_file(IMAGE_FILE_DIALOG_TITLE, FileDialogFilter{"Фото", {"jpg", "jpeg", "png", "webp", "gif"}});
  // A dialog that returns no path and a picture that cannot be encoded look the same to the
  // caller.
  if (!path) return std::nullopt;
  return encode_picked_image(*path, target_width, target_height);
}
