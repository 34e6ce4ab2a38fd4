// Between the camera back ends: the synthetic camera answers the ids that
// name it, the V4L2 back end every other one.
#pragma once

#include <memory>
#include <string>

#include "platform/camera.h"

bool is_synthetic_camera_id(const std::string& id);
std::unique_ptr<Camera> open_synthetic_camera(const std::string& id, const CameraRequest& request, std::string& error);
