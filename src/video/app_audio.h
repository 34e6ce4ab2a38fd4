// The sound of a monitor or window share: captured from the shared program's
// playback (or from everything but this program for a monitor), encoded as
// stereo Opus in 20 ms packets and sent as stream audio (media kind 3) while
// somebody watches. A failure never stops the video: the share goes on
// silent and the interface is told once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/events.h"
#include "video/screen_session.h"

constexpr std::uint8_t MEDIA_KIND_STREAM_AUDIO = 3;
inline constexpr const char* APP_AUDIO_WARNING =
    "Захват аудио приложения недоступен. Показ без звука. Для захвата аудио нужен звуковой сервер PulseAudio или "
    "PipeWire.";

// Runs until the session stops; the error when the capture could not start or broke.
std::optional<std::string> capture_app_audio(ScreenSessionState& state, bool is_window, std::uint32_t process_id,
                                             CommandSender& requests);
// Starts the audio thread of a share.
void start_app_audio_thread(UiEventSink sink, CommandSender requests, std::shared_ptr<ScreenSessionState> state,
                            bool is_window, std::uint32_t process_id);
