/*
 * Turns encoded picture bytes into RGBA pixels that fit a texture, on one worker thread. submit()
 * queues a job and wakes run(), which takes the jobs in order, decodes each with the lock released
 * and posts the result to the interface queue. lock_ guards jobs_, waiting_bytes_ and stopping_.
 * The destructor sets stopping_ and joins the thread; jobs still waiting then are dropped.
 */
#include "state/picture_decoder.h"

#include <algorithm>
#include <cmath>

#include "media/animation.h"
#include "net/protocol.h"
#include "net/transfer.h"

namespace {
// Largest side of a texture, by the kind of name it is kept under.
constexpr int MEDIA_TEXTURE_BOUND = 960;
constexpr int ART_TEXTURE_BOUND = 768;
constexpr int OTHER_TEXTURE_BOUND = 2048;
constexpr auto POST_RETRY = std::chrono::milliseconds(5);

// Area averaging along one axis: each target sample is the mean of the source
// samples it covers, partial ones weighted by their overlap.
struct Tap {
  int index;
  float weight;
};
// The weights of one target add up to 1, which keeps the brightness. From 3 samples to 2 the scale
// is 1.5: target 0 takes sample 0 with weight 0.667 and half of sample 1 with 0.333, and target 1
// takes the rest.
std::vector<std::vector<Tap>> area_taps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    double start = i * scale, end = (i + 1) * scale;
    for (int s = static_cast<int>(std::floor(start)); s < from && s < end; ++s) {
      double overlap = std::min<double>(end, s + 1) - std::max<double>(start, s);
      if (overlap > 0) taps[i].push_back({s, static_cast<float>(overlap / scale)});
    }
  }
  return taps;
}

// The longer side shrinks to the bound and the other follows in proportion: 4000x3000 with bound
// 960 gives scale 0.24 and 960x720. A picture that already fits is returned unscaled.
RgbaImage reduce_to_fit(RgbaImage image, int bound) {
  if (image.width <= bound && image.height <= bound) return image;
  double scale = static_cast<double>(bound) / std::max(image.width, image.height);
  // The lower limit keeps a very thin picture from vanishing: a side of 2 at scale 0.117 would
  // round to 0.
  int w = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, bound);
  int h = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, bound);
  auto xs = area_taps(image.width, w), ys = area_taps(image.height, h);
  // The first pass narrows each row at full source height, the second averages the columns. Floats
  // in between mean that values are rounded once, at the end.
  std::vector<float> rows(static_cast<std::size_t>(w) * image.height * 4);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < w; ++x)
      for (const Tap& tap : xs[x])
        for (int c = 0; c < 4; ++c)
          rows[(static_cast<std::size_t>(y) * w + x) * 4 + c] +=
              tap.weight * image.rgba[(static_cast<std::size_t>(y) * image.width + tap.index) * 4 + c];
  RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (const Tap& tap : ys[y]) sum += tap.weight * rows[(static_cast<std::size_t>(tap.index) * w + x) * 4 + c];
        out.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
  return out;
}
}  // namespace

DecodedPictureEvent decode_picture(const std::string& name, std::span<const std::uint8_t> bytes, bool animate,
                                   std::chrono::steady_clock::time_point now) {
  DecodedPictureEvent out;
  out.name = name;
  // The length of the name alone decides the kind, and with it the decode limits and the texture
  // bound.
  const bool media = name.size() == MEDIA_ID_LENGTH;
  if (animate && !media) {
    const SniffResult sniffed = sniff_image_format(bytes);
    if (sniffed.kind == SniffResult::Kind::supported &&
        (sniffed.format == ImageFormat::gif || sniffed.format == ImageFormat::webp))
      if (auto animation = decode_animation(bytes, now))
        out.animation = std::make_shared<AnimatedImage>(std::move(*animation));
  }
  auto image = decode_image_bytes(bytes, media ? MEDIA_PICTURE_LIMITS : SMALL_PICTURE_LIMITS);
  if (!image || image->width <= 0 || image->height <= 0) {
    // Without a still picture the animation goes too, so a result never carries frames alone.
    out.animation.reset();
    return out;
  }
  const int bound = media                           ? MEDIA_TEXTURE_BOUND
                    : name.size() == ART_KEY_LENGTH ? ART_TEXTURE_BOUND
                                                    : OTHER_TEXTURE_BOUND;
  RgbaImage fitted = reduce_to_fit(std::move(*image), bound);
  out.width = fitted.width;
  out.height = fitted.height;
  out.rgba = std::move(fitted.rgba);
  return out;
}

// The thread starts while the object is being built and uses the other members at once, so thread_
// must stay declared last.
PictureDecoder::PictureDecoder(UiEventSink sink) : sink_(std::move(sink)), thread_([this] { run(); }) {}

PictureDecoder::~PictureDecoder() {
  {
    // Setting the flag under the lock keeps the worker from missing the wake-up between its check
    // and its sleep.
    std::lock_guard held(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool PictureDecoder::submit(std::string name, std::vector<std::uint8_t> bytes, bool animate,
                            std::chrono::steady_clock::time_point now) {
  {
    std::lock_guard held(lock_);
    if (stopping_ || jobs_.size() >= MAX_WAITING) return false;
    // An empty queue takes a picture of any size, or one above the limit could never be decoded.
    // std::min keeps the unsigned subtraction from wrapping after such a picture. With 30 MiB
    // waiting, 2 MiB more is accepted and 3 MiB refused.
    if (!jobs_.empty() && bytes.size() > MAX_WAITING_BYTES - std::min(waiting_bytes_, MAX_WAITING_BYTES)) return false;
    waiting_bytes_ += bytes.size();
    jobs_.push_back(Job{std::move(name), std::move(bytes), animate, now});
  }
  wake_.notify_one();
  return true;
}

void PictureDecoder::run() {
  std::unique_lock held(lock_);
  for (;;) {
    wake_.wait(held, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    waiting_bytes_ -= job.bytes.size();
    held.unlock();
    UiEvent event(decode_picture(job.name, job.bytes, job.animate, job.now));
    job.bytes = {};
    // The interface is waiting for this name: the result is never dropped
    // on a full queue, it waits its turn.
    for (;;) {
      // The same event is offered again after a full queue, so try_send must leave it intact in
      // that case. Any other error ends the loop and the result is lost.
      SendError sent = sink_.tx.try_send(std::move(event));
      if (sent == SendError::none && sink_.repaint) sink_.repaint();
      if (sent != SendError::full) break;
      held.lock();
      // The wait releases lock_, so submit() can go on, and it ends early on shutdown. A wake-up
      // from submit() only rechecks stopping_; its job is found later by the queue check at the
      // top.
      const bool stop = wake_.wait_for(held, POST_RETRY, [&] { return stopping_; });
      held.unlock();
      if (stop) return;
    }
    held.lock();
  }
}
