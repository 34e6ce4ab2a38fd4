/*
 * Reads and writes GIFs through giflib, with memory callbacks standing in for files. The reader
 * keeps one RGBA canvas: opening charges that canvas to the budget, then each step walks the
 * records to the next image, checks the frame's cost, settles the previous frame's disposal and
 * draws over what remains. The order of those steps matters, and a caller must use or copy the
 * pixels before the next step changes them. The encoder gives each frame its own palette and
 * collects the output in a vector.
 */
#include "media/image_gif.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

namespace {

constexpr std::uint8_t GIF_SIGNATURE[] = {'G', 'I', 'F'};

struct MemoryWriter {
  std::vector<std::uint8_t> bytes;
};

int write_to_memory(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<MemoryWriter*>(gif->UserData);
  out->bytes.insert(out->bytes.end(), data, data + length);
  return length;
}

}  // namespace

std::optional<GifScreen> gif_screen_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10 || std::memcmp(bytes.data(), GIF_SIGNATURE, 3) != 0) return std::nullopt;
  // Both sizes are little-endian 16-bit values behind six bytes of signature and version: bytes
  // 64, 1 give 64 + 256 = 320.
  return GifScreen{bytes[6] | (bytes[7] << 8), bytes[8] | (bytes[9] << 8)};
}

struct GifReader::Source {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

namespace {

// Copies no more than is left and returns a short count, finally 0, at the end of the data; giflib
// takes that as a read error, so truncated input ends the reading. The offset never passes the
// size, so the subtraction cannot wrap.
int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifReader::Source*>(gif->UserData);
  std::size_t left = source->bytes.size() - source->offset;
  std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

// Reads and throws away the compressed data of the current image.
bool skip_image_data(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  // Even a refused frame's blocks must be consumed, because the next record starts right after
  // them. A null block marks the end of the data.
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block != nullptr)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

}  // namespace

std::unique_ptr<GifReader> GifReader::open(std::span<const std::uint8_t> bytes, std::uint64_t budget) {
  auto screen = gif_screen_size(bytes);
  if (!screen || screen->width < 1 || screen->height < 1) return nullptr;
  // Widened before multiplying: 65535 x 65535 x 4 is about 17 billion, too much for 32 bits.
  std::uint64_t canvas_bytes = std::uint64_t(screen->width) * std::uint64_t(screen->height) * 4;
  if (canvas_bytes > budget) return nullptr;

  std::unique_ptr<GifReader> reader(new GifReader());
  // giflib holds this pointer for all later reads, so the source sits on the heap at a fixed
  // address. The destructor's body closes the decoder before this member is destroyed.
  reader->source_ = std::make_unique<Source>(Source{bytes, 0});
  int error = 0;
  GifFileType* gif = DGifOpen(reader->source_.get(), read_from_memory, &error);
  if (gif == nullptr) return nullptr;
  reader->gif_ = gif;
  reader->screen_ = *screen;
  // Frames get what the canvas leaves. A 100 x 100 screen with a budget of 100,000 keeps 60,000; a
  // full-size frame then needs 10,000 + 100, or 50,100 when it also needs a saved canvas.
  reader->budget_ = budget - canvas_bytes;
  reader->canvas_.assign(canvas_bytes, 0);
  return reader;
}

GifReader::~GifReader() {
  if (gif_ != nullptr) {
    int error = 0;
    DGifCloseFile(static_cast<GifFileType*>(gif_), &error);
  }
}

GifReader::Step GifReader::next() {
  if (ended_) return Step::end;
  auto* gif = static_cast<GifFileType*>(gif_);
  GraphicsControlBlock control{};
  // Left at zero, this field would make palette entry 0 transparent in frames that carry no
  // graphics control block.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  auto end = [this] {
    ended_ = true;
    return Step::end;
  };

  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return end();
    if (type == TERMINATE_RECORD_TYPE) return end();
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return end();
      // The first byte of an extension block is its length, and the control fields take four
      // bytes.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4)
        DGifExtensionToGCB(ext[0], ext + 1, &control);
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return end();
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return end();
    break;
  }

  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  const int fw = desc.Width, fh = desc.Height;
  const std::uint64_t canvas_bytes = canvas_.size();
  // A decoder of its own would hold the frame's raster; we count it although
  // rows are read one at a time, so an absurd frame is refused, not ground through.
  std::uint64_t need = std::uint64_t(std::max(fw, 0)) * std::uint64_t(std::max(fh, 0)) + std::uint64_t(std::max(fw, 0));
  if (control.DisposalMode == DISPOSE_PREVIOUS) need += canvas_bytes;
  // Refusal comes before any change to the canvas or the pending disposal, so the following frame
  // still settles the last drawn one.
  if (colors == nullptr || fw < 1 || fh < 1 || need > budget_) {
    if (!skip_image_data(gif)) return end();
    return Step::skipped;
  }

  // The previous frame's disposal comes due now that a frame follows it.
  if (pending_disposal_ == DISPOSE_BACKGROUND) {
    // Clipped because a frame's rectangle may reach past the screen. Cleared pixels become fully
    // transparent; the file's background colour is not used.
    for (int y = std::max(prev_y_, 0); y < std::min(prev_y_ + prev_h_, screen_.height); ++y)
      for (int x = std::max(prev_x_, 0); x < std::min(prev_x_ + prev_w_, screen_.width); ++x)
        std::memset(&canvas_[(std::size_t(y) * screen_.width + x) * 4], 0, 4);
  } else if (pending_disposal_ == DISPOSE_PREVIOUS && saved_.size() == canvas_.size()) {
    canvas_ = saved_;
  }
  // Saved after the previous disposal and before drawing, so that a later restore brings back what
  // lay beneath this frame.
  if (control.DisposalMode == DISPOSE_PREVIOUS) saved_ = canvas_;
  else saved_.clear();

  std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
  static constexpr int pass_start[] = {0, 4, 2, 1};
  static constexpr int pass_step[] = {8, 8, 4, 2};
  int pass = 0, row = 0;
  for (int i = 0; i < fh; ++i) {
    int y = i;
    // Interlaced rows arrive in four passes. With five rows the order is 0, 4, 2, 1, 3. The inner
    // loop may skip several passes at once: with two rows, passes 1 and 2 start beyond the image
    // and are empty.
    if (desc.Interlace) {
      while (row >= fh && pass < 3) row = pass_start[++pass];
      y = row;
      row += pass_step[pass];
    }
    if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return end();
    int sy = desc.Top + y;
    // Checked only after the row has been read, since the decoder must move past rows that fall
    // off the screen too.
    if (sy < 0 || sy >= screen_.height) continue;
    for (int x = 0; x < fw; ++x) {
      int sx = desc.Left + x;
      if (sx < 0 || sx >= screen_.width) continue;
      int index = line[x];
      // Skipped pixels keep what earlier frames left there; the second test keeps damaged indices
      // inside the palette.
      if (index == control.TransparentColor || index >= colors->ColorCount) continue;
      const GifColorType& c = colors->Colors[index];
      std::uint8_t* px = &canvas_[(std::size_t(sy) * screen_.width + sx) * 4];
      px[0] = c.Red;
      px[1] = c.Green;
      px[2] = c.Blue;
      px[3] = 255;
    }
  }
  // Only recorded here: applying it now would wipe the frame before the caller sees it.
  pending_disposal_ = control.DisposalMode;
  prev_x_ = desc.Left;
  prev_y_ = desc.Top;
  prev_w_ = fw;
  prev_h_ = fh;
  delay_cs_ = control.DelayTime;
  return Step::frame;
}

std::optional<std::vector<std::uint8_t>> encode_looping_gif(int width, int height,
                                                            std::span<const GifEncodeFrame> frames) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return std::nullopt;
  MemoryWriter out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to_memory, &error);
  if (gif == nullptr) return std::nullopt;
  bool ok = true;
  EGifSetGifVersion(gif, true);
  ok = ok && EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_ERROR;
  // The application extension that makes viewers loop forever.
  static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block id 1, then a 16-bit repeat count, where 0 means endless.
  static const GifByteType loop_forever[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR;
  ok = ok && EGifPutExtensionBlock(gif, sizeof netscape, netscape) != GIF_ERROR;
  ok = ok && EGifPutExtensionBlock(gif, sizeof loop_forever, loop_forever) != GIF_ERROR;
  ok = ok && EGifPutExtensionTrailer(gif) != GIF_ERROR;

  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indices(pixels);
  // Quantising to 255 colours yields indices 0 to 254, which leaves 255 free to mean transparent.
  constexpr int opaque_colors = 255;
  constexpr int transparent_index = 255;
  for (const GifEncodeFrame& frame : frames) {
    if (!ok) break;
    bool has_transparency = false;
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* px = frame.rgba + i * 4;
      red[i] = px[0];
      green[i] = px[1];
      blue[i] = px[2];
      has_transparency = has_transparency || px[3] < 128;
    }
    GifColorType palette[256] = {};
    int color_count = opaque_colors;
    if (GifQuantizeBuffer(width, height, &color_count, red.data(), green.data(), blue.data(), indices.data(),
                          palette) == GIF_ERROR) {
      ok = false;
      break;
    }
    for (std::size_t i = 0; i < pixels; ++i)
      if (frame.rgba[i * 4 + 3] < 128) indices[i] = transparent_index;
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (map == nullptr) {
      ok = false;
      break;
    }
    GraphicsControlBlock control{};
    // Clearing after each frame keeps its pixels from showing through the transparent parts of the
    // next.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.DelayTime = std::clamp(frame.delay_cs, 0, 65535);
    control.TransparentColor = has_transparency ? transparent_index : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    std::size_t extension_length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length), extension) != GIF_ERROR;
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < height; ++y)
      ok = EGifPutLine(gif, indices.data() + std::size_t(y) * width, width) != GIF_ERROR;
    GifFreeMapObject(map);
  }
  // Closing writes the trailer and frees the encoder, so it runs after a failure too, and the
  // bytes are complete only afterwards.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  if (!ok) return std::nullopt;
  return std::move(out.bytes);
}
