// The media jobs besides file transfers: sending a recorded voice message,
// and fetching a voice message or an image for display. Each posts its
// result to the interface itself and returns nothing, or returns the error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/media_jobs.h"

constexpr std::size_t VOICE_MESSAGE_MAX_BYTES = 1'500'000;
constexpr std::size_t IMAGE_MAX_BYTES = 12'582'912;  // 12 MiB
inline constexpr const char* VOICE_MESSAGE_FILE_NAME = "Kestrune-voice.ogg";

// Posts {"t":"upload_note","file","reply","room"} once the service stored it.
std::shared_ptr<MediaJob> make_voice_upload_job(std::vector<std::uint8_t> recording, std::int64_t room,
                                                std::int64_t reply);
// Posts a VoiceMessageEvent.
std::shared_ptr<MediaJob> make_voice_fetch_job(std::string media_id);
// Posts an ImageEvent.
std::shared_ptr<MediaJob> make_image_fetch_job(std::string media_id);
