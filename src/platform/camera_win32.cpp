// Cameras on Windows through Media Foundation: the video capture devices of
// MFEnumDeviceSources, named by their symbolic links; their modes from the
// native media types of a source reader, which delivers them unconverted;
// frames read asynchronously, so a camera that stops delivering is noticed
// in time rather than waited for. A device that another program holds fails
// to start streaming; that reads as CAMERA_BUSY_TEXT. The synthetic camera
// stands in when there is no device.
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/camera.h"
#include "platform/camera_internal.h"
#include "platform/com_win32.h"

namespace {
constexpr const char* MF_ID_PREFIX = "mf:";
constexpr auto FRAME_WAIT = std::chrono::seconds(2);  // a camera that delivers nothing this long has stopped
constexpr auto FLUSH_WAIT = std::chrono::seconds(2);
constexpr DWORD MAX_MODES = 4096;  // what a driver's list of types may make us hold
constexpr DWORD VIDEO_STREAM = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
inline constexpr const char* NOT_FOUND_TEXT = "Камера не найдена";
inline constexpr const char* NO_FORMAT_TEXT = "Камера не отдаёт изображение в поддерживаемом формате";

// The Media Foundation functions this file calls, looked up at run time:
// Windows editions without the media features (N, KN) lack the libraries,
// and the program must still start there (with the synthetic camera).
struct MfLibrary {
  decltype(&::MFStartup) startup = nullptr;
  decltype(&::MFShutdown) shutdown = nullptr;
  decltype(&::MFCreateAttributes) create_attributes = nullptr;
  decltype(&::MFGetStrideForBitmapInfoHeader) stride_for_bitmap = nullptr;
  decltype(&::MFEnumDeviceSources) enum_device_sources = nullptr;
  decltype(&::MFCreateSourceReaderFromMediaSource) create_source_reader = nullptr;
};

template <class F>
void look_up(HMODULE module, const char* name, F& out) {
  out = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Null when a library or function is missing. The libraries stay loaded.
// The helpers below it run only while a MediaFoundation is ready, where it is not null.
const MfLibrary* mf_library() {
  static const MfLibrary library = [] {
    MfLibrary l;
    const HMODULE mfplat = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE mf = LoadLibraryExW(L"mf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE readwrite = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    look_up(mfplat, "MFStartup", l.startup);
    look_up(mfplat, "MFShutdown", l.shutdown);
    look_up(mfplat, "MFCreateAttributes", l.create_attributes);
    look_up(mfplat, "MFGetStrideForBitmapInfoHeader", l.stride_for_bitmap);
    look_up(mf, "MFEnumDeviceSources", l.enum_device_sources);
    look_up(readwrite, "MFCreateSourceReaderFromMediaSource", l.create_source_reader);
    return l;
  }();
  const bool complete = library.startup && library.shutdown && library.create_attributes && library.stride_for_bitmap &&
                        library.enum_device_sources && library.create_source_reader;
  return complete ? &library : nullptr;
}

// COM and Media Foundation for as long as it lives, on the thread that made it.
class MediaFoundation {
 public:
  MediaFoundation()
      : mf_(com_.usable() ? mf_library() : nullptr),
        started_(mf_ && SUCCEEDED(mf_->startup(MF_VERSION, MFSTARTUP_NOSOCKET))) {}
  MediaFoundation(const MediaFoundation&) = delete;
  MediaFoundation& operator=(const MediaFoundation&) = delete;
  ~MediaFoundation() {
    if (started_) mf_->shutdown();
  }
  bool ready() const { return started_; }
  const MfLibrary& calls() const { return *mf_; }

 private:
  ComScope com_;
  const MfLibrary* mf_;
  bool started_;
};

// A device that another program streams from refuses to start.
bool is_busy(HRESULT hr) {
  return hr == MF_E_HW_MFT_FAILED_START_STREAMING || hr == MF_E_VIDEO_RECORDING_DEVICE_PREEMPTED;
}

std::string failure_text(const char* what, HRESULT hr) {
  if (is_busy(hr)) return CAMERA_BUSY_TEXT;
  return std::string(what) + ": " + hresult_text(hr);
}

std::optional<CameraPixelFormat> format_of(const GUID& subtype) {
  if (subtype == MFVideoFormat_MJPG) return CameraPixelFormat::mjpeg;
  if (subtype == MFVideoFormat_YUY2) return CameraPixelFormat::yuyv;
  if (subtype == MFVideoFormat_NV12) return CameraPixelFormat::nv12;
  if (subtype == MFVideoFormat_RGB24) return CameraPixelFormat::bgr24;  // B, G, R in memory
  return std::nullopt;
}

std::string allocated_string(IMFAttributes* attributes, const GUID& key) {
  wchar_t* text = nullptr;
  UINT32 length = 0;
  if (FAILED(attributes->GetAllocatedString(key, &text, &length)) || !text) return {};
  std::string out = wide_to_utf8(std::wstring_view(text, length));
  CoTaskMemFree(text);
  return out;
}

struct NativeMode {
  CameraMode mode;
  ComPtr<IMFMediaType> type;
  LONG stride = 0;  // bytes from one row to the next in a contiguous buffer; below 0 bottom-up
};

// The rows of a contiguous buffer, from MF_MT_DEFAULT_STRIDE or, when the
// type lacks it, the format's own rule (bottom-up for RGB).
LONG default_stride(IMFMediaType* type, const GUID& subtype, UINT32 width) {
  UINT32 stored = 0;
  if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stored))) return static_cast<LONG>(static_cast<INT32>(stored));
  LONG stride = 0;
  if (SUCCEEDED(mf_library()->stride_for_bitmap(subtype.Data1, width, &stride))) return stride;
  return 0;
}

std::vector<NativeMode> enumerate_modes(IMFSourceReader* reader) {
  std::vector<NativeMode> out;
  for (DWORD i = 0; i < MAX_MODES; ++i) {
    ComPtr<IMFMediaType> type;
    if (reader->GetNativeMediaType(VIDEO_STREAM, i, type.GetAddressOf()) != S_OK) break;
    GUID subtype{};
    UINT32 w = 0, h = 0, num = 0, den = 0;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) continue;
    const auto format = format_of(subtype);
    if (!format || FAILED(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &w, &h))) continue;
    if (w == 0 || h == 0 || w > CAMERA_MAX_SIDE || h > CAMERA_MAX_SIDE) continue;
    std::uint32_t fps = 30;
    if (SUCCEEDED(MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &num, &den)) && num && den) fps = num / den;
    out.push_back({{*format, w, h, fps}, type, default_stride(type.Get(), subtype, w)});
  }
  return out;
}

// Receives the reader's answers: one read is asked for at a time, and its
// answer waits here until the camera's thread takes it.
class ReadCallback final : public IMFSourceReaderCallback {
 public:
  struct Answer {
    HRESULT status = S_OK;
    DWORD flags = 0;
    ComPtr<IMFSample> sample;
  };

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceReaderCallback)) {
      *out = static_cast<IMFSourceReaderCallback*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG, IMFSample* sample) override {
    std::lock_guard held(lock_);
    answer_ = Answer{status, flags, sample};
    asked_ = false;
    changed_.notify_all();
    return S_OK;
  }
  STDMETHODIMP OnFlush(DWORD) override {
    std::lock_guard held(lock_);
    flushed_ = true;
    asked_ = false;
    changed_.notify_all();
    return S_OK;
  }
  STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

  // Asks the reader for the next sample unless a question or an answer is
  // waiting. The reader is called without the lock held: it may answer on
  // any thread, this one included.
  HRESULT ask(IMFSourceReader* reader) {
    {
      std::lock_guard held(lock_);
      if (asked_ || answer_) return S_OK;
      asked_ = true;
    }
    const HRESULT hr = reader->ReadSample(VIDEO_STREAM, 0, nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
      std::lock_guard held(lock_);
      asked_ = false;
    }
    return hr;
  }
  // The answer, waiting up to `wait` for it; none at once once interrupted.
  std::optional<Answer> take(std::chrono::milliseconds wait) {
    std::unique_lock held(lock_);
    changed_.wait_for(held, wait, [&] { return answer_.has_value() || interrupted_; });
    if (interrupted_) return std::nullopt;
    std::optional<Answer> out = std::move(answer_);
    answer_.reset();
    return out;
  }
  void interrupt() {
    std::lock_guard held(lock_);
    interrupted_ = true;
    changed_.notify_all();
  }
  // Drops the waiting answer and any question still open.
  void flush(IMFSourceReader* reader) {
    {
      std::lock_guard held(lock_);
      answer_.reset();
      if (!asked_) return;
      flushed_ = false;
    }
    if (FAILED(reader->Flush(VIDEO_STREAM))) return;
    std::unique_lock held(lock_);
    changed_.wait_for(held, FLUSH_WAIT, [&] { return flushed_; });
    answer_.reset();
  }

 private:
  ~ReadCallback() = default;
  LONG references_ = 1;
  std::mutex lock_;
  std::condition_variable changed_;
  bool asked_ = false, flushed_ = false, interrupted_ = false;
  std::optional<Answer> answer_;
};

class MediaFoundationCamera final : public Camera {
 public:
  MediaFoundationCamera(std::unique_ptr<MediaFoundation> mf, ComPtr<IMFMediaSource> source,
                        ComPtr<IMFSourceReader> reader, ReadCallback* callback, CameraMode mode, LONG stride)
      : mf_(std::move(mf)),
        source_(std::move(source)),
        reader_(std::move(reader)),
        callback_(callback),
        mode_(mode),
        stride_(stride) {}
  ~MediaFoundationCamera() override {
    stop();
    reader_.Reset();
    source_->Shutdown();  // the device is free for others from here on
    source_.Reset();
    callback_->Release();
  }
  CameraMode mode() const override { return mode_; }
  void interrupt() override { callback_->interrupt(); }

  // The first read is asked for here: a device that another program holds
  // answers it with its refusal at once.
  bool start(std::string& error) override {
    if (streaming_) return true;
    const HRESULT hr = callback_->ask(reader_.Get());
    if (FAILED(hr)) {
      error = failure_text("ReadSample", hr);
      return false;
    }
    streaming_ = true;
    if (auto answer = callback_->take(std::chrono::duration_cast<std::chrono::milliseconds>(FRAME_WAIT))) {
      if (FAILED(answer->status) || (answer->flags & MF_SOURCE_READERF_ERROR)) {
        stop();
        error = failure_text("ReadSample", answer->status);
        return false;
      }
      first_ = std::move(answer);
    }
    return true;
  }

  void stop() override {
    if (!streaming_) return;
    first_.reset();
    callback_->flush(reader_.Get());
    streaming_ = false;
  }

  bool read_frame(CameraFrame& frame, std::string& error) override {
    if (!streaming_) {
      error = CAMERA_NO_PICTURE_TEXT;
      return false;
    }
    for (;;) {
      std::optional<ReadCallback::Answer> answer = std::move(first_);
      first_.reset();
      if (!answer) {
        const HRESULT hr = callback_->ask(reader_.Get());
        if (FAILED(hr)) {
          error = failure_text("ReadSample", hr);
          return false;
        }
        answer = callback_->take(std::chrono::duration_cast<std::chrono::milliseconds>(FRAME_WAIT));
      }
      if (!answer) {
        error = CAMERA_NO_PICTURE_TEXT;
        return false;
      }
      if (FAILED(answer->status)) {
        error = is_busy(answer->status) ? std::string(CAMERA_BUSY_TEXT) : CAMERA_NO_PICTURE_TEXT;
        return false;
      }
      if (answer->flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)) {
        error = CAMERA_NO_PICTURE_TEXT;
        return false;
      }
      if (!answer->sample) continue;  // a stream tick: no picture in it
      if (copy_sample(answer->sample.Get(), frame)) return true;
    }
  }

 private:
  bool copy_sample(IMFSample* sample, CameraFrame& frame) const {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.GetAddressOf()))) return false;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) return false;
    frame.format = mode_.format;
    frame.width = mode_.width;
    frame.height = mode_.height;
    bool ok;
    if (mode_.format == CameraPixelFormat::mjpeg) {
      frame.bytes.assign(data, data + length);
      ok = length > 0;
    } else {
      ok = pack_camera_rows(data, length, stride_, mode_.format, mode_.width, mode_.height, frame.bytes);
    }
    buffer->Unlock();
    return ok;
  }

  std::unique_ptr<MediaFoundation> mf_;
  ComPtr<IMFMediaSource> source_;
  ComPtr<IMFSourceReader> reader_;
  ReadCallback* callback_;
  CameraMode mode_;
  LONG stride_;
  bool streaming_ = false;
  std::optional<ReadCallback::Answer> first_;
};

ComPtr<IMFAttributes> video_capture_attributes(UINT32 size) {
  ComPtr<IMFAttributes> attributes;
  if (FAILED(mf_library()->create_attributes(attributes.GetAddressOf(), size))) return nullptr;
  if (FAILED(attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID)))
    return nullptr;
  return attributes;
}
// Calls `visit` with each video capture device's activation object and
// symbolic link until it returns true.
template <class Visit>
void for_each_device(Visit visit) {
  ComPtr<IMFAttributes> attributes = video_capture_attributes(1);
  IMFActivate** devices = nullptr;
  UINT32 count = 0;
  if (!attributes || FAILED(mf_library()->enum_device_sources(attributes.Get(), &devices, &count)) || !devices) return;
  bool done = false;
  for (UINT32 i = 0; i < count; ++i) {
    if (!done) {
      const std::string link = allocated_string(devices[i], MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
      if (!link.empty()) done = visit(devices[i], link);
    }
    devices[i]->Release();
  }
  CoTaskMemFree(devices);
}

// The media source of the device with this symbolic link, activated through
// the device list (the device must be there now); false when it is not
// there, or with `hr` set when it refuses.
bool activate_device(const std::string& link, ComPtr<IMFMediaSource>& source, HRESULT& hr) {
  bool found = false;
  for_each_device([&](IMFActivate* device, const std::string& its_link) {
    if (its_link != link) return false;
    found = true;
    hr = device->ActivateObject(__uuidof(IMFMediaSource), reinterpret_cast<void**>(source.GetAddressOf()));
    return true;
  });
  return found && SUCCEEDED(hr) && source;
}
}  // namespace

std::vector<CameraDevice> list_cameras() {
  std::vector<CameraDevice> out;
  MediaFoundation mf;
  if (mf.ready())
    for_each_device([&](IMFActivate* device, const std::string& link) {
      std::string name = allocated_string(device, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME);
      out.push_back({name.empty() ? link : std::move(name), MF_ID_PREFIX + link});
      return false;
    });
  if (out.empty()) out.push_back({"Синтетическая камера", SYNTHETIC_CAMERA_ID});
  return out;
}

std::unique_ptr<Camera> open_camera(const std::string& id, const CameraRequest& request, std::string& error) {
  if (is_synthetic_camera_id(id)) return open_synthetic_camera(id, request, error);
  if (id.rfind(MF_ID_PREFIX, 0) != 0 || id.size() == std::string_view(MF_ID_PREFIX).size()) {
    error = NOT_FOUND_TEXT;
    return nullptr;
  }
  auto mf = std::make_unique<MediaFoundation>();
  if (!mf->ready()) {
    error = "Media Foundation недоступен";
    return nullptr;
  }
  const std::string link = id.substr(std::string_view(MF_ID_PREFIX).size());
  ComPtr<IMFMediaSource> source;
  HRESULT hr = S_OK;
  if (!activate_device(link, source, hr)) {
    error = FAILED(hr) && is_busy(hr) ? std::string(CAMERA_BUSY_TEXT) : NOT_FOUND_TEXT;
    return nullptr;
  }
  // From here on the source is shut down on every way out, which frees the device.
  struct Shutdown {
    IMFMediaSource* source;
    bool armed = true;
    ~Shutdown() {
      if (armed) source->Shutdown();
    }
  } shutdown{source.Get()};

  auto* callback = new ReadCallback();
  ComPtr<IMFAttributes> reader_attributes;
  hr = mf->calls().create_attributes(reader_attributes.GetAddressOf(), 2);
  if (SUCCEEDED(hr)) hr = reader_attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, callback);
  if (SUCCEEDED(hr)) hr = reader_attributes->SetUINT32(MF_READWRITE_DISABLE_CONVERTERS, TRUE);
  ComPtr<IMFSourceReader> reader;
  if (SUCCEEDED(hr))
    hr = mf->calls().create_source_reader(source.Get(), reader_attributes.Get(), reader.GetAddressOf());
  reader_attributes.Reset();
  if (FAILED(hr)) {
    callback->Release();
    error = failure_text("MFCreateSourceReaderFromMediaSource", hr);
    return nullptr;
  }
  const auto native = enumerate_modes(reader.Get());
  std::vector<CameraMode> modes;
  for (const NativeMode& n : native) modes.push_back(n.mode);
  const auto chosen = choose_camera_mode(modes, request);
  if (!chosen) {
    reader.Reset();
    callback->Release();
    error = NO_FORMAT_TEXT;
    return nullptr;
  }
  const NativeMode& pick = native[std::size_t(std::find(modes.begin(), modes.end(), *chosen) - modes.begin())];
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
  reader->SetStreamSelection(VIDEO_STREAM, TRUE);
  hr = reader->SetCurrentMediaType(VIDEO_STREAM, nullptr, pick.type.Get());
  if (FAILED(hr)) {
    reader.Reset();
    callback->Release();
    error = failure_text("SetCurrentMediaType", hr);
    return nullptr;
  }
  shutdown.armed = false;
  return std::make_unique<MediaFoundationCamera>(std::move(mf), std::move(source), std::move(reader), callback,
                                                 pick.mode, pick.stride);
}
