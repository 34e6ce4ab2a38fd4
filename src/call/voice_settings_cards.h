// The cards of the voice, processing, connection-quality and notification
// pages of the settings window. Each control writes the settings document at
// once; the shell saves it and applies the voice settings when the window
// closes, and the microphone test card hands them to an engine every frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/voice_engine.h"

enum class DeviceKind { microphone, output };

inline constexpr std::array<std::int64_t, 5> BITRATE_CHOICES{32, 64, 96, 128, 160};
inline constexpr std::array<std::int64_t, 5> BUFFER_CHOICES{20, 40, 60, 80, 100};
// The desktop notification switch; this client shows them through the
// desktop's notification service rather than as toasts of one system.
inline constexpr const char* DESKTOP_NOTIFICATION_CAPTION = "Уведомления на рабочем столе при свёрнутом клиенте";

// ---- What the cards show, apart from drawing ----

// The row of the push-to-talk key list a stored "ptt_key" stands for (0..6).
std::size_t ptt_key_row(const nlohmann::json& settings);
// The text of a device combo: the stored name, or "По умолчанию" for the default device.
std::string device_button_text(const nlohmann::json& settings, const char* key);
// The statistics line of the playback buffer card during a call.
std::string voice_statistics_line(std::int64_t ping_ms, const VoiceStats& stats);

// ---- Cards ----

void draw_device_columns(nlohmann::json& settings, const std::vector<std::string>& inputs,
                         const std::vector<std::string>& outputs);
void draw_audio_device_card(nlohmann::json& settings, DeviceKind kind, const std::vector<std::string>& names);
void draw_device_card_body(nlohmann::json& settings, DeviceKind kind, const std::vector<std::string>& names);
// The list of a device combo; returns the chosen name ("" for the default device) when one was picked.
bool draw_device_entries(float width, const std::string& current, const std::vector<std::string>& names,
                         std::string& chosen);
void draw_input_mode_card(nlohmann::json& settings);
void draw_ptt_key_entries(nlohmann::json& settings, std::size_t current);
void draw_sound_cleanup_card(nlohmann::json& settings);
void draw_sensitivity_card(nlohmann::json& settings);
void draw_fine_tuning_card(nlohmann::json& settings);
void draw_bitrate_card(nlohmann::json& settings);
void draw_playback_buffer_card(nlohmann::json& settings, std::int64_t call_room, const SharedVoiceEngine& engine,
                               std::int64_t last_pong_ms);
void draw_share_audio_card(nlohmann::json& settings);
void draw_notification_card(nlohmann::json& settings);
