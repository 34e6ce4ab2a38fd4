/*
 * Wraps the OpenH264 encoder and decoder for I420 pictures. The encoder opens itself on the first
 * picture and again whenever the size changes, while the decoder must be opened before its first
 * frame. A rate given to set_rate overrides the settings, survives reopening and also spaces the
 * time stamps that the codec's rate control reads. Failures come back as text from the encoder and
 * as false from the decoder; a call that merely yields no picture is not a failure.
 */
#include "video/h264_codec.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <libyuv/planar_functions.h>
#include <wels/codec_api.h>

namespace {
constexpr int MAX_BITRATE_MBPS = 24;
constexpr float MAX_FRAME_RATE = 60.0f;

std::string codec_error(const char* what, int code) { return std::string(what) + " (" + std::to_string(code) + ")"; }
}  // namespace

int h264_thread_count() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 2;
  // Capped at six: a 16-thread machine gets 6, a dual-core one 2. The count also becomes the
  // number of slices per picture.
  return int(std::min(n, 6u));
}

H264Encoder::H264Encoder(H264Settings settings) : settings_(settings) {}
H264Encoder::~H264Encoder() { close(); }

void H264Encoder::close() {
  if (!codec_) return;
  codec_->Uninitialize();
  WelsDestroySVCEncoder(codec_);
  codec_ = nullptr;
}

std::optional<std::string> H264Encoder::open(std::uint32_t width, std::uint32_t height) {
  close();
  if (int rc = WelsCreateSVCEncoder(&codec_); rc != 0 || !codec_) {
    codec_ = nullptr;
    return codec_error("Кодек H.264 не создан", rc);
  }
  int quiet = WELS_LOG_QUIET;
  codec_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamExt p;
  codec_->GetDefaultParams(&p);
  p.iUsageType = settings_.slides ? SCREEN_CONTENT_REAL_TIME : CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = int(width);
  p.iPicHeight = int(height);
  p.iRCMode = RC_BITRATE_MODE;
  // The same limits as in rate_bits_per_second: 0 means 1 Mbit/s, and a setting of 40 is cut to
  // 24.
  p.iTargetBitrate =
      settings_.mbps == 0 ? 1'000'000 : int(std::min<std::uint32_t>(settings_.mbps, MAX_BITRATE_MBPS)) * 1'000'000;
  p.fMaxFrameRate = settings_.fps == 0 ? 1.0f : std::min(float(settings_.fps), MAX_FRAME_RATE);
  // Lets the codec drop a picture to hold the bitrate; encode then returns no error and no bytes.
  p.bEnableFrameSkip = true;
  p.bEnableAdaptiveQuant = !settings_.slides;
  p.bEnableBackgroundDetection = !settings_.slides;
  p.iComplexityMode = settings_.fps <= 30 ? MEDIUM_COMPLEXITY : LOW_COMPLEXITY;
  const int threads = h264_thread_count();
  p.iMultipleThreadIdc = static_cast<unsigned short>(threads);
  p.uiIntraPeriod = 0;  // key frames only when asked for
  p.iMinQp = 0;
  p.iMaxQp = 51;
  p.bEnableSceneChangeDetect = true;
  p.bEnableDenoise = false;
  p.bEnableLongTermReference = false;
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  p.iSpatialLayerNum = 1;
  p.iTemporalLayerNum = 1;
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = int(width);
  layer.iVideoHeight = int(height);
  layer.fFrameRate = p.fMaxFrameRate;
  layer.iSpatialBitrate = p.iTargetBitrate;
  layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
  // Fixed slices: the only mode in which the codec encodes on several threads.
  layer.sSliceArgument.uiSliceMode = threads > 1 ? SM_FIXEDSLCNUM_SLICE : SM_SINGLE_SLICE;
  layer.sSliceArgument.uiSliceNum = static_cast<unsigned>(threads);
  if (int rc = codec_->InitializeExt(&p); rc != 0) {
    // Leaves codec_ null, so the next encode call tries to open again instead of using a codec
    // that was never initialized.
    close();
    return codec_error("Кодек H.264 не принял настройки", rc);
  }
  int format = videoFormatI420;
  codec_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  width_ = width;
  height_ = height;
  if (rate_fps_ > 0 || rate_bps_ > 0) apply_rate();  // a new size keeps the rate that was followed
  return std::nullopt;
}

double H264Encoder::rate_fps() const {
  if (rate_fps_ > 0) return rate_fps_;
  return settings_.fps == 0 ? 1.0 : std::min<double>(settings_.fps, MAX_FRAME_RATE);
}

std::uint32_t H264Encoder::rate_bits_per_second() const {
  if (rate_bps_ > 0) return rate_bps_;
  return settings_.mbps == 0 ? 1'000'000 : std::min<std::uint32_t>(settings_.mbps, MAX_BITRATE_MBPS) * 1'000'000;
}

void H264Encoder::set_rate(double fps, std::uint32_t bits_per_second) {
  // Zero or less returns to the rate of the settings, whereas a small positive rate is raised to
  // 1: 0.5 becomes 1, 0 becomes the configured value. Before the codec exists the values are only
  // stored, and open applies them.
  rate_fps_ = fps > 0 ? std::clamp(fps, 1.0, double(MAX_FRAME_RATE)) : 0;
  rate_bps_ = bits_per_second;
  apply_rate();
}

void H264Encoder::apply_rate() {
  if (!codec_) return;
  float fps = float(rate_fps());
  codec_->SetOption(ENCODER_OPTION_FRAME_RATE, &fps);
  SBitrateInfo bitrate{SPATIAL_LAYER_ALL, int(rate_bits_per_second())};
  codec_->SetOption(ENCODER_OPTION_BITRATE, &bitrate);
}

std::optional<std::string> H264Encoder::encode(const I420Picture& picture, bool force_idr, H264Output& out) {
  out.bytes.clear();
  out.idr = false;
  reopened_ = false;
  // A newly opened encoder starts with a key frame by itself, so force_idr matters only in the
  // other branch.
  if (!codec_ || picture.width != width_ || picture.height != height_) {
    if (auto error = open(picture.width, picture.height)) return error;
    reopened_ = true;
  } else if (force_idr) {
    codec_->ForceIntraFrame(true);
  }
  SSourcePicture source;
  std::memset(&source, 0, sizeof source);
  source.iColorFormat = videoFormatI420;
  source.iPicWidth = int(picture.width);
  source.iPicHeight = int(picture.height);
  source.iStride[0] = int(picture.width);
  // Halving fits even widths, which fit_encode_size guarantees: 1280 luma columns have 640 chroma
  // columns.
  source.iStride[1] = source.iStride[2] = int(picture.width / 2);
  source.pData[0] = const_cast<std::uint8_t*>(picture.y());
  source.pData[1] = const_cast<std::uint8_t*>(picture.u());
  source.pData[2] = const_cast<std::uint8_t*>(picture.v());
  // The rate control reads time from these stamps: one frame interval of
  // the rate it aims at apart.
  source.uiTimeStamp = static_cast<long long>(timestamp_ms_);
  // The sum stays fractional and only the stamp is cut to whole milliseconds. At 30 a second each
  // step is 33.33 ms; adding whole 33s would lose a third of a millisecond per picture. It
  // advances even when the codec skips or rejects the picture.
  timestamp_ms_ += 1000.0 / rate_fps();
  SFrameBSInfo info;
  std::memset(&info, 0, sizeof info);
  if (int rc = codec_->EncodeFrame(&source, &info); rc != cmResultSuccess)
    return codec_error("Ошибка кодека H.264", rc);
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) return std::nullopt;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    std::size_t size = 0;
    // The NAL units of a layer lie back to back in its buffer, so the sum of their lengths is the
    // number of bytes to copy.
    for (int n = 0; n < layer.iNalCount; ++n) size += std::size_t(std::max(layer.pNalLengthInByte[n], 0));
    out.bytes.insert(out.bytes.end(), layer.pBsBuf, layer.pBsBuf + size);
  }
  // Read from the codec's answer rather than from force_idr, because opening or a scene change can
  // produce a key frame nobody asked for.
  out.idr = info.eFrameType == videoFrameTypeIDR;
  return std::nullopt;
}

H264Decoder::~H264Decoder() {
  if (!codec_) return;
  codec_->Uninitialize();
  WelsDestroyDecoder(codec_);
}

bool H264Decoder::open() {
  // Repeated calls are harmless and keep the decoder with the reference pictures it already holds.
  if (codec_) return true;
  if (WelsCreateDecoder(&codec_) != 0 || !codec_) {
    codec_ = nullptr;
    return false;
  }
  int quiet = WELS_LOG_QUIET;
  codec_->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam param;
  std::memset(&param, 0, sizeof param);
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (codec_->Initialize(&param) != 0) {
    WelsDestroyDecoder(codec_);
    codec_ = nullptr;
    return false;
  }
  return true;
}

bool H264Decoder::decode(std::span<const std::uint8_t> frame, std::optional<I420Picture>& picture, bool copy) {
  picture.reset();
  // Without a successful open each frame is refused; decoding does not open the codec on demand.
  if (!codec_) return false;
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info;
  std::memset(&info, 0, sizeof info);
  const DECODING_STATE state = codec_->DecodeFrameNoDelay(frame.data(), int(frame.size()), planes, &info);
  if (state != dsErrorFree) return false;  // any state bit set is an error
  // True with an empty picture: the frame was accepted but gave nothing to show, so callers must
  // check the picture as well as the result.
  if (info.iBufferStatus != 1 || !planes[0] || !planes[1] || !planes[2]) return true;
  const int w = info.UsrData.sSystemBuffer.iWidth, h = info.UsrData.sSystemBuffer.iHeight;
  const int ys = info.UsrData.sSystemBuffer.iStride[0], cs = info.UsrData.sSystemBuffer.iStride[1];
  if (w <= 0 || h <= 0) return true;
  I420Picture out;
  // Without copying, the picture carries only its size and no planes; that is enough to learn the
  // dimensions or to keep the decoder's references current.
  if (!copy) {
    out.width = std::uint32_t(w);
    out.height = std::uint32_t(h);
    picture = std::move(out);
    return true;
  }
  out.resize(std::uint32_t(w), std::uint32_t(h));
  const int cw = int(out.chroma_width()), ch = int(out.chroma_height());
  // The planes belong to the decoder and are reused by later calls, hence the copy. Its rows can
  // be padded (stride ys or cs), while the copy is packed to w and cw bytes per row.
  libyuv::CopyPlane(planes[0], ys, out.y(), w, w, h);
  libyuv::CopyPlane(planes[1], cs, out.u(), cw, cw, ch);
  libyuv::CopyPlane(planes[2], cs, out.v(), cw, cw, ch);
  picture = std::move(out);
  return true;
}
