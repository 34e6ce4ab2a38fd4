// The camera as a picture source: opening it at the size a share wants,
// turning its frames into BGRA, and the camera inset drawn over a monitor or
// window share. The inset runs on a thread of its own that holds the session
// only weakly and publishes its newest picture; the sender draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera.h"
#include "video/screen_session.h"

// Opens and starts the camera closest to (height x 16 / 9) x height at fps,
// MJPEG preferred; with no such mode, in any mode it has.
std::unique_ptr<Camera> request_camera_format(std::uint32_t height, std::uint32_t fps, const std::string& camera_id,
                                              std::string& error);
// The frame as a BGRA picture; the error text when it cannot be read.
std::optional<std::string> convert_camera_frame(const CameraFrame& frame, CameraPicture& picture);

// The cameras as share sources (kind 2).
std::vector<ShareSource> list_camera_sources();

// Starts (or replaces) the inset with a camera source; anything else is ignored.
void start_composition_camera(const std::shared_ptr<ScreenSessionState>& state, const ShareSource& camera,
                              const PipLayout& layout);
void start_composition_camera(CaptureSession& session, const ShareSource& camera, const PipLayout& layout);
void set_pip_layout(CaptureSession& session, const PipLayout& layout);
void stop_composition_camera(CaptureSession& session);
// Stops the inset's thread and lets go of its picture (the session's camera lock held).
void release_composition_inset(CompositionInset& inset);

struct CompositionCameraStatus {
  std::string text;  // the camera's name, "Ожидаем · {name}" or "Камера недоступна"
  PipLayout layout;
  bool failed = false;
};
std::optional<CompositionCameraStatus> composition_camera_status(const CaptureSession& session);
