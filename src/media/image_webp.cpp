/*
 * Opens a WebP held in memory and plays its frames through libwebp in two stages. The demuxer
 * answers for size and the animation flag at once, while the decoder is built by start(), which
 * both has_more() and next() go through. Both stages read the caller's bytes through the one
 * WebPData in Parts.
 */
#include "media/image_webp.h"

#include <webp/demux.h>

struct WebpAnimationReader::Parts {
  WebPData data{};
  WebPDemuxer* demux = nullptr;
  WebPAnimDecoder* decoder = nullptr;
  bool failed = false;
  ~Parts() {
    if (decoder) WebPAnimDecoderDelete(decoder);
    if (demux) WebPDemuxDelete(demux);
  }
};

std::unique_ptr<WebpAnimationReader> WebpAnimationReader::open(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<WebpAnimationReader> reader(new WebpAnimationReader());
  reader->parts_ = std::make_unique<Parts>();
  Parts& parts = *reader->parts_;
  parts.data = WebPData{bytes.data(), bytes.size()};
  parts.demux = WebPDemux(&parts.data);
  if (!parts.demux) return nullptr;
  reader->width_ = static_cast<int>(WebPDemuxGetI(parts.demux, WEBP_FF_CANVAS_WIDTH));
  reader->height_ = static_cast<int>(WebPDemuxGetI(parts.demux, WEBP_FF_CANVAS_HEIGHT));
  reader->animated_ = (WebPDemuxGetI(parts.demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
  return reader;
}

// Defaulted here because unique_ptr can destroy Parts only where that type is complete.
WebpAnimationReader::~WebpAnimationReader() = default;

bool WebpAnimationReader::start() {
  Parts& parts = *parts_;
  if (parts.decoder) return true;
  // A failed creation is remembered, so later calls do not try again.
  if (parts.failed) return false;
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  parts.decoder = WebPAnimDecoderNew(&parts.data, &options);
  parts.failed = parts.decoder == nullptr;
  return !parts.failed;
}

bool WebpAnimationReader::has_more() { return start() && WebPAnimDecoderHasMoreFrames(parts_->decoder); }

bool WebpAnimationReader::next() {
  if (!start()) return false;
  std::uint8_t* pixels = nullptr;
  int end = 0;
  if (!WebPAnimDecoderGetNext(parts_->decoder, &pixels, &end)) return false;
  // The pixels stay the decoder's own memory and are not freed here. On failure the previous
  // frame's pointer and time remain.
  rgba_ = pixels;
  end_ms_ = end;
  return true;
}
