// Pictures picked for a profile, an emote or a server, re-encoded to a small
// fixed size so that they travel inside a JSON request as Base64 text: a
// 64 x 64 looping GIF for an animated avatar, otherwise a JPEG of exactly the
// target size under a byte budget that depends on the target's width.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class FileDialog;

constexpr std::uint32_t ANIMATED_PICK_TARGET_WIDTH = 224;  // only avatars may stay animated
constexpr std::uint64_t ANIMATED_PICK_MAX_FILE_BYTES = 12'000'000;
constexpr int ANIMATED_PICK_MAX_SCREEN = 1200;  // px, either side of the GIF
constexpr std::uint64_t ANIMATED_PICK_DECODE_BUDGET = 16'000'000;
constexpr std::size_t ANIMATED_PICK_MAX_FRAMES = 22;
constexpr int ANIMATED_PICK_SIDE = 64;
constexpr std::size_t ANIMATED_PICK_MAX_BYTES = 52'000;
constexpr int PICK_JPEG_QUALITIES[] = {88, 75, 60, 45, 28};
// A still file larger than this is not read at all.
constexpr std::uint64_t STILL_PICK_MAX_FILE_BYTES = 256'000'000;

// The JPEG must be strictly smaller than this.
std::size_t picked_jpeg_limit(std::uint32_t target_width);

// Scales to cover the target and crops the overflow equally from both sides.
enum class ResizeFilter { triangle, lanczos3 };
// A plain resize of RGBA pixels with a Lanczos filter of window 3 (alpha
// weighted, so transparent pixels lend no colour to their neighbours).
std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* rgba, int width, int height, int target_width,
                                          int target_height);
std::vector<std::uint8_t> resize_to_fill(const std::uint8_t* rgba, int width, int height, int target_width,
                                         int target_height, ResizeFilter filter);

// The whole re-encoding of one file, without the dialog: Base64 or nothing.
std::optional<std::string> encode_picked_image(const std::string& path, std::uint32_t target_width,
                                               std::uint32_t target_height);

// Title of the file dialog that picks a picture.
inline constexpr const char* IMAGE_FILE_DIALOG_TITLE = "Выберите изображение";
// Asks for one picture file ("Фото": jpg, jpeg, png, webp, gif) and encodes it.
std::optional<std::string> pick_image_file(FileDialog& dialog, std::uint32_t target_width, std::uint32_t target_height);
