// Base64 as the service and its headers carry it: standard digits with
// padding for image data in JSON, URL-safe digits without padding for the
// x-filename header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard digits, padded with "=".
std::string base64_encode(std::span<const std::uint8_t> bytes);
// URL-safe digits ("-" and "_"), no padding.
std::string base64url_encode_unpadded(std::string_view bytes);

// Standard Base64 (with or without padding); none on any other character.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);
