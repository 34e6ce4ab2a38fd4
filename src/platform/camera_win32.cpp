// Cameras on Windows: Media Foundation capture is not built yet, so the list
// holds the synthetic camera only.
#include "platform/camera.h"
#include "platform/camera_internal.h"

std::vector<CameraDevice> list_cameras() { return {{"Синтетическая камера", SYNTHETIC_CAMERA_ID}}; }

std::unique_ptr<Camera> open_camera(const std::string& id, const CameraRequest& request, std::string& error) {
  if (is_synthetic_camera_id(id)) return open_synthetic_camera(id, request, error);
  error = "Камера не найдена";
  return nullptr;
}
