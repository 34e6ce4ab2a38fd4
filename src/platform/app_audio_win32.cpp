// A program's own sound on Windows through WASAPI's process-loopback
// capture: an audio client activated on the virtual loopback device for one
// process tree (a shared window's program and its children) or for every
// process outside one (this program, for a monitor share), in shared,
// event-driven mode at the program's format (stereo 32-bit float at 48 kHz,
// which the system converts to). It needs Windows 10 2004 or later; where
// the activation is refused the share goes on without sound, with its warning.
#include "platform/app_audio.h"

#include <audioclient.h>
#include <mmreg.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <unordered_map>

#include "platform/com_win32.h"
#include "platform/process_loopback_win32.h"
#include "platform/win32_text.h"

namespace {
constexpr REFERENCE_TIME BUFFER_DURATION = 200'000;  // 20 ms, in units of 100 ns
// Five seconds, after which the activation is given up.
constexpr DWORD ACTIVATE_WAIT_MS = 5000;
constexpr std::size_t MAX_BUFFERED_FRAMES = APP_AUDIO_RATE;  // a reader a second late loses the oldest
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
constexpr GUID FLOAT_SUBTYPE = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string wasapi_error(const char* what, HRESULT hr) {
  return std::string("WASAPI: ") + what + ": " + hresult_text(hr);
}

// One frame is 2 * 4 = 8 bytes, so a second takes 48000 * 8 = 384000. cbSize counts only the bytes
// that follow the basic WAVEFORMATEX, 22 of them.
WAVEFORMATEXTENSIBLE capture_format() {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = APP_AUDIO_CHANNELS;
  f.Format.nSamplesPerSec = APP_AUDIO_RATE;
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = static_cast<WORD>(APP_AUDIO_CHANNELS * sizeof(float));
  f.Format.nAvgBytesPerSec = APP_AUDIO_RATE * f.Format.nBlockAlign;
  f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  f.Samples.wValidBitsPerSample = 32;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = FLOAT_SUBTYPE;
  return f;
}

// Signals an event when the activation is done. The activation calls it on
// a thread of its own choice, so it must be agile.
class ActivationDone final : public IActivateAudioInterfaceCompletionHandler, public IAgileObject {
 public:
  // Manual-reset and initially unset: once signalled it stays so, even if the activation finishes
  // before the wait begins.
  ActivationDone() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  HANDLE event() const { return event_; }

  // Both bases derive from IUnknown, so a request for IUnknown is always answered through the same
  // one; COM compares those pointers to tell objects apart.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IActivateAudioInterfaceCompletionHandler)) {
      *out = static_cast<IActivateAudioInterfaceCompletionHandler*>(this);
    } else if (iid == __uuidof(IAgileObject)) {
      *out = static_cast<IAgileObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // Only wakes the waiter, which fetches the outcome from the operation itself.
  STDMETHODIMP ActivateCompleted(IActivateAudioInterfaceAsyncOperation*) override {
    if (event_) SetEvent(event_);
    return S_OK;
  }

 private:
  // Private, so that the object can go only through Release.
  ~ActivationDone() {
    if (event_) CloseHandle(event_);
  }
  // Starts at 1 for the creator, who therefore owes one Release on every path.
  LONG references_ = 1;
  HANDLE event_;
};

// The audio client of the process-loopback device for `target`, or the reason it is refused.
ComPtr<IAudioClient> activate_loopback_client(const AppAudioTarget& target, std::string& error) {
  // Searches the system directory only. The function is looked up at run time, so its absence
  // becomes an error message and not a failure to start the program.
  HMODULE mmdevapi = LoadLibraryExW(L"mmdevapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto activate = mmdevapi ? reinterpret_cast<process_loopback::ActivateAsync>(
                                       reinterpret_cast<void*>(GetProcAddress(mmdevapi, "ActivateAudioInterfaceAsync")))
                                 : nullptr;
  if (!activate) {
    error = "WASAPI: ActivateAudioInterfaceAsync is missing";
    return nullptr;
  }
  // mmdevapi stays loaded: the system's audio objects live in it.
  process_loopback::ActivationParams params{};
  params.type = process_loopback::ActivationType::process_loopback;
  params.loopback.target_process_id = target.process_id;
  params.loopback.mode = target.include ? process_loopback::Mode::include_target_process_tree
                                        : process_loopback::Mode::exclude_target_process_tree;
  // The blob points at params on this stack frame, so it must never be passed to PropVariantClear,
  // which would try to free that memory.
  PROPVARIANT wrapped{};
  wrapped.vt = VT_BLOB;
  wrapped.blob.cbSize = sizeof params;
  wrapped.blob.pBlobData = reinterpret_cast<BYTE*>(&params);

  auto* done = new ActivationDone();
  if (!done->event()) {
    done->Release();
    error = "WASAPI: no event";
    return nullptr;
  }
  ComPtr<IActivateAudioInterfaceAsyncOperation> operation;
  HRESULT hr =
      activate(process_loopback::DEVICE_PATH, __uuidof(IAudioClient), &wrapped, done, operation.GetAddressOf());
  if (FAILED(hr)) {
    done->Release();
    error = wasapi_error("ActivateAudioInterfaceAsync", hr);
    return nullptr;
  }
  // The event belongs to the handler, so our reference is given up only after the wait. On a
  // timeout a reference held by the system keeps the handler alive for a late completion.
  const DWORD waited = WaitForSingleObject(done->event(), ACTIVATE_WAIT_MS);
  done->Release();
  if (waited != WAIT_OBJECT_0) {
    error = "WASAPI: the activation did not finish";
    return nullptr;
  }
  HRESULT result = E_FAIL;
  ComPtr<IUnknown> activated;
  // There are two outcomes here, that of asking and that of the activation itself; both must
  // succeed before the client is used.
  hr = operation->GetActivateResult(&result, activated.GetAddressOf());
  if (SUCCEEDED(hr)) hr = result;
  ComPtr<IAudioClient> client;
  if (SUCCEEDED(hr) && activated) hr = activated.As(&client);
  if (FAILED(hr) || !client) {
    // A success code without a client would make a misleading message, so E_NOINTERFACE stands in
    // for it.
    error = wasapi_error("process loopback", FAILED(hr) ? hr : E_NOINTERFACE);
    return nullptr;
  }
  return client;
}

// Used, like the Pulse capture, on the one thread that opened it.
class WasapiAppAudio final : public AppAudioCapture {
 public:
  // Stops only what was started. The interfaces are released before the event they signal is
  // closed, and while COM is still held by com_.
  ~WasapiAppAudio() override {
    if (started_) client_->Stop();
    capture_.Reset();
    client_.Reset();
    if (event_) CloseHandle(event_);
  }

  // The order matters: a client must be initialised before it takes an event or gives out its
  // capture service, and an event-driven one needs its event before Start. A failure partway
  // leaves the rest to the destructor.
  bool open(const AppAudioTarget& target, std::string& error) {
    if (!com_.usable()) {
      error = "WASAPI: COM is not available on this thread";
      return false;
    }
    client_ = activate_loopback_client(target, error);
    if (!client_) return false;
    WAVEFORMATEXTENSIBLE format = capture_format();
    HRESULT hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                     AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                         AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                     BUFFER_DURATION, 0, &format.Format, nullptr);
    if (FAILED(hr)) return fail(error, "Initialize", hr);
    // Auto-reset: each wait that succeeds uses up the signal, so the next one waits for new sound.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event_) return fail(error, "CreateEvent", HRESULT_FROM_WIN32(GetLastError()));
    hr = client_->SetEventHandle(event_);
    if (FAILED(hr)) return fail(error, "SetEventHandle", hr);
    hr = client_->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture_.GetAddressOf()));
    if (FAILED(hr)) return fail(error, "GetService", hr);
    hr = client_->Start();
    if (FAILED(hr)) return fail(error, "Start", hr);
    started_ = true;
    return true;
  }

  // Waits at most once, and only when nothing is in hand. True with nothing appended is a normal
  // result when no packet arrived in time.
  bool read(std::vector<float>& samples, std::size_t max_frames, std::chrono::milliseconds wait,
            std::string& error) override {
    if (!pull(error)) return false;
    if (waiting_.empty()) {
      // A negative wait becomes 0, and the upper bound stays one below INFINITE, which would mean
      // waiting for ever. The result is not needed, as the pull that follows finds out whether
      // there is sound.
      WaitForSingleObject(event_, static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, INFINITE - 1)));
      if (!pull(error)) return false;
    }
    // Counted in floats: 480 frames are 960. Both limits are even, so a left and right pair is
    // never split.
    const std::size_t floats = std::min(waiting_.size(), max_frames * APP_AUDIO_CHANNELS);
    samples.insert(samples.end(), waiting_.begin(), waiting_.begin() + std::ptrdiff_t(floats));
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(floats));
    return true;
  }

 private:
  static bool fail(std::string& error, const char* what, HRESULT hr) {
    error = wasapi_error(what, hr);
    return false;
  }

  // Takes every packet the client holds; a silent one counts as zeros.
  bool pull(std::string& error) {
    // One signal may stand for several packets, so it goes on until the client reports none.
    for (;;) {
      UINT32 next = 0;
      HRESULT hr = capture_->GetNextPacketSize(&next);
      if (FAILED(hr)) return fail(error, "GetNextPacketSize", hr);
      if (next == 0) return true;
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (FAILED(hr)) return fail(error, "GetBuffer", hr);
      const std::size_t floats = std::size_t(frames) * APP_AUDIO_CHANNELS;
      if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) || !data) {
        // Zeros keep the length of the silence, so later sound is not pulled forward.
        waiting_.insert(waiting_.end(), floats, 0.0f);
      } else {
        // The cast holds because Initialize asked for 32-bit float samples.
        const auto* from = reinterpret_cast<const float*>(data);
        waiting_.insert(waiting_.end(), from, from + floats);
      }
      // Each GetBuffer needs its release before the next one, and the data may not be touched
      // afterwards, hence the copy above.
      capture_->ReleaseBuffer(frames);
      // Keeps the newest 96000 floats, one second: with 96960 waiting, the oldest 960 (480 frames)
      // go.
      if (waiting_.size() > MAX_BUFFERED_FRAMES * APP_AUDIO_CHANNELS)
        waiting_.erase(waiting_.begin(), waiting_.end() - std::ptrdiff_t(MAX_BUFFERED_FRAMES * APP_AUDIO_CHANNELS));
    }
  }

  // Declared first and so destroyed last, after the interfaces that depend on COM.
  ComScope com_;
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> capture_;
  HANDLE event_ = nullptr;
  bool started_ = false;
  std::vector<float> waiting_;  // interleaved samples not yet read
};
}  // namespace

std::uint32_t own_process_id() { return GetCurrentProcessId(); }

// Takes one snapshot of all processes and climbs through it by parent id. With 30 started by 20
// and 20 by 10, asking for root 10 succeeds on the second step. No snapshot means false, unless
// the process is the root itself.
bool in_process_tree(std::uint32_t pid, std::uint32_t root) {
  if (root == 0) return false;
  if (pid == root) return true;
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  std::unordered_map<std::uint32_t, std::uint32_t> parent;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    parent[entry.th32ProcessID] = entry.th32ParentProcessID;
  // Parent ids may be reused by now: the walk is bounded.
  for (int depth = 0; depth < 64; ++depth) {
    auto it = parent.find(pid);
    // The chain ends at a process missing from the snapshot, at parent 0 or at one that is its own
    // parent.
    if (it == parent.end() || it->second == 0 || it->second == pid) return false;
    pid = it->second;
    if (pid == root) return true;
  }
  return false;
}

// Process 0 is refused in both modes, before any audio call. When opening fails, destroying the
// capture releases whatever it had already acquired.
std::unique_ptr<AppAudioCapture> open_app_audio_capture(const AppAudioTarget& target, std::string& error) {
  if (target.process_id == 0) {
    error = "WASAPI: no process to record";
    return nullptr;
  }
  auto capture = std::make_unique<WasapiAppAudio>();
  if (!capture->open(target, error)) return nullptr;
  return capture;
}
