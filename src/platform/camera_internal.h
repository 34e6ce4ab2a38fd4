// Between the camera back ends: the synthetic camera answers the ids that
// name it, the system's back end (V4L2, Media Foundation) every other one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/camera.h"

bool is_synthetic_camera_id(const std::string& id);
std::unique_ptr<Camera> open_synthetic_camera(const std::string& id, const CameraRequest& request, std::string& error);

// Packs the rows of a non-JPEG frame whose rows lie `stride` bytes apart in
// `length` bytes at `at` (a negative stride: the last row comes first, as in
// bottom-up RGB; 0: the rows are packed already) into `out`; false when the
// bytes are too few or the stride too short for the format and size.
bool pack_camera_rows(const std::uint8_t* at, std::size_t length, std::ptrdiff_t stride, CameraPixelFormat format,
                      std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out);
