// The microphone test card: three level meters of a voice engine, a local
// test in which the user hears their own processed voice through an engine of
// its own that sends nothing, and the 3 s measurement of room noise that sets
// the gate. Outside a test, during a call, the meters show the call's engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/app_state.h"

// The test lasts at most this long; the button counts it down.
inline constexpr std::int64_t MIC_TEST_LENGTH_SECONDS = 30;
// While a test or a call runs the meters are repainted at least this often.
inline constexpr double MIC_TEST_REPAINT_SECONDS = 0.032;

bool mic_test_running(const AppState& app);
// The card's title for what the engine shown is doing.
std::string mic_test_title(bool test_running, bool transmitting);
// Whole seconds the running test has left (0 when none runs).
std::int64_t mic_test_seconds_left(const AppState& app);
// The message the noise measurement leaves for a result.
std::string measured_gate_message(std::uint32_t gate);
inline constexpr const char* MEASUREMENT_FAILED_TEXT =
    "Нет сигнала или в комнате слишком громко. Порог сохранён без изменений.";

// Starts a test: the call's voice pauses (the others see the user muted and
// deafened), the test's engine opens the devices.
void start_mic_test(AppState& app);
// Drops a running test and, in a call, reopens the call's voice.
void stop_mic_test(AppState& app);

void draw_mic_test(AppState& app, float width);
void draw_mic_test_card(AppState& app);
bool draw_mic_test_controls(bool running, std::string_view button_text, float width);
