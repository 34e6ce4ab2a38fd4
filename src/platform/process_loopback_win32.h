// The activation parameters of WASAPI's process-loopback capture and the
// function that activates it, as the Windows SDK documents them
// (audioclientactivationparams.h, mmdeviceapi.h). mingw-w64's headers lack
// both, so they are declared here under names of our own with the same
// layout; the function is looked up in mmdevapi.dll at run time, as systems
// without it must still start the program.
#pragma once

#include <mmdeviceapi.h>
#include <windows.h>

namespace process_loopback {

// AUDIOCLIENT_ACTIVATION_TYPE
enum class ActivationType : int { standard = 0, process_loopback = 1 };

// PROCESS_LOOPBACK_MODE
enum class Mode : int { include_target_process_tree = 0, exclude_target_process_tree = 1 };

// AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS
struct LoopbackParams {
  DWORD target_process_id;
  Mode mode;
};

// AUDIOCLIENT_ACTIVATION_PARAMS: the type, then a union of which the
// process-loopback parameters are the only member.
struct ActivationParams {
  ActivationType type;
  LoopbackParams loopback;
};

static_assert(sizeof(LoopbackParams) == 8 && sizeof(ActivationParams) == 12, "the documented layout");

// VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK: the device path the activation names.
inline constexpr const wchar_t* DEVICE_PATH = L"VAD\\Process_Loopback";

// ActivateAudioInterfaceAsync
using ActivateAsync = HRESULT(WINAPI*)(LPCWSTR device_path, REFIID iid, PROPVARIANT* params,
                                       IActivateAudioInterfaceCompletionHandler* completion,
                                       IActivateAudioInterfaceAsyncOperation** operation);

}  // namespace process_loopback
