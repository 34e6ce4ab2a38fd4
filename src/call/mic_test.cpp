/*
 * Runs the local microphone test and draws its card: level meters, noise measurement and the start
 * or stop button. A test borrows the audio devices from the call, so starting one drops the call's
 * streams first, and stopping it or failing to start hands them back through resume_call_voice.
 * The test's streams, engine and start time in AppState are set together and cleared together.
 * Each frame picks the engine to show, reapplies the settings to it, draws, and only then acts on
 * the button.
 */
#include "call/mic_test.h"

#include <algorithm>

#include "audio/calibration.h"
#include "base/json_access.h"
#include "call/call_actions.h"
#include "call/setting_widgets.h"
#include "imgui_internal.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "ui/fonts.h"
#include "ui/repaint.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr ImU32 MEASURE_TEXT_COLOR = COLOR_GREEN;
constexpr ImU32 STOP_BUTTON_FILL = DANGER_BUTTON_FILL;
constexpr float STOP_BUTTON_WIDTH = 235.0f;
constexpr float START_BUTTON_WIDTH = 170.0f;
constexpr float HELP_SIZE = 12.5f;
constexpr float HELP_GAP = 25.0f;
constexpr float HELP_OFFSET = 17.0f;  // the help text starts this far right of the button
constexpr float PROGRESS_HEIGHT = 8.0f;

// Polls the calibration once per drawn frame and shows or stores what it reports. The outcome
// travels through dialog_data["measured"], so the text set by a finished or failed run appears
// once the state is back to not_running.
void draw_measurement(AppState& app, VoiceEngine& engine) {
  const CalibrationResult result = calibrate_noise_floor(engine);
  switch (result.kind) {
    case CalibrationResult::Kind::not_running: {
      const Json& measured = json_at(app.dialog_data, "measured");
      if (measured.is_string() && !measured.get_ref<const std::string&>().empty())
        label(sized_text(measured.get<std::string>(), 13.0f, MEASURE_TEXT_COLOR));
      if (themed_button("Подобрать порог по 3 с тишины", theme_surface_color(), ImGui::GetContentRegionAvail().x)) {
        start_noise_calibration(engine);
        // Null is not a string, so the previous result's text is no longer drawn once a new
        // measurement has begun.
        if (app.dialog_data.is_object()) app.dialog_data["measured"] = nullptr;
      }
      break;
    }
    case CalibrationResult::Kind::progress: {
      label(sized_text("Сохраняйте тишину. Измеряем фоновый шум…", 13.0f, MEASURE_TEXT_COLOR));
      ImGui::PushStyleColor(ImGuiCol_PlotHistogram, color_vec4(MEASURE_TEXT_COLOR));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, color_vec4(theme_color(ThemeRole::separator)));
      // The empty overlay text suppresses the percentage that ImGui prints when it is given none.
      ImGui::ProgressBar(std::clamp(result.progress, 0.0f, 1.0f),
                         ImVec2(ImGui::GetContentRegionAvail().x, PROGRESS_HEIGHT), "");
      ImGui::PopStyleColor(2);
      break;
    }
    case CalibrationResult::Kind::done:
      // Only the setting changes here; the engine gets the new gate on the next frame, when
      // draw_mic_test reapplies the settings.
      if (app.settings.is_object()) app.settings["gate"] = static_cast<std::int64_t>(result.gate);
      if (app.dialog_data.is_object()) app.dialog_data["measured"] = measured_gate_message(result.gate);
      break;
    // The gate setting is left as it was; only the message changes.
    case CalibrationResult::Kind::failed:
      if (app.dialog_data.is_object()) app.dialog_data["measured"] = MEASUREMENT_FAILED_TEXT;
      break;
  }
}
}  // namespace

bool mic_test_running(const AppState& app) { return app.mic_test_streams != nullptr; }

std::string mic_test_title(bool test_running, bool transmitting) {
  if (test_running) return "Локальная проверка";
  if (transmitting) return "Микрофон активен";
  return "Проверка микрофона";
}

// Only reports the time and does not end the test. With 12 s elapsed it gives 18, and past 30 s it
// stays at 0 instead of going negative.
std::int64_t mic_test_seconds_left(const AppState& app) {
  if (!mic_test_running(app) || !app.mic_test_start) return 0;
  return std::max<std::int64_t>(MIC_TEST_LENGTH_SECONDS - whole_seconds_since(app, *app.mic_test_start), 0);
}

std::string measured_gate_message(std::uint32_t gate) {
  return "Порог установлен на " + std::to_string(gate) + ". Проверьте речь и при необходимости поправьте его вручную.";
}

// The new engine gets its settings before the devices open. The mic_test fields are written only
// after the streams have opened, so a failed start leaves them untouched.
void start_mic_test(AppState& app) {
  // The call's streams are released before the test asks for the devices.
  app.call_streams.reset();
  if (app.call_room != 0) send_request(app, held_microphone_voice_state(app));
  SharedVoiceEngine engine = new_shared_voice_engine();
  apply_voice_settings(engine, app.settings, false, false);
  VoiceStart started = app.controls.audio->start_mic_test(app, engine);
  if (!started.streams) {
    // The call's streams are already gone at this point, so a failed start has to bring the call's
    // voice back itself.
    resume_call_voice(app);
    set_notice(app, started.error);
    return;
  }
  // If a test was already running, its streams go before its engine is replaced, the same order as
  // in stop_mic_test.
  app.mic_test_streams.reset();
  app.mic_test_streams = std::move(started.streams);
  app.mic_test_engine = std::move(engine);
  app.mic_test_start = app.now();
}

void stop_mic_test(AppState& app) {
  // Without this check a stray call would restart the call's voice although no test had paused it.
  if (!mic_test_running(app)) return;
  app.mic_test_streams.reset();
  app.mic_test_engine.reset();
  app.mic_test_start.reset();
  resume_call_voice(app);
}

void draw_mic_test(AppState& app, float width) {
  // The engine is part of the condition because draw_measurement gets it by dereference below.
  const bool test = mic_test_running(app) && app.mic_test_engine;
  SharedVoiceEngine engine = test ? app.mic_test_engine : app.voice_engine;
  // Repeated every frame so that a changed setting is heard at once. The test passes false for
  // muted and deafened: the user must hear themselves even when muted in the call.
  if (test) apply_voice_settings(engine, app.settings, false, false);
  else if (app.call_room != 0) apply_voice_settings(engine, app.settings, app.muted, app.deafened);

  // Relaxed loads are enough, as these values are only displayed and order no other data.
  const bool transmitting = engine && engine->transmitting.load(std::memory_order_relaxed);
  draw_settings_card_header("audio-lines", mic_test_title(test, transmitting));
  // Turns an integer meter into a fraction: 450 with scale 1000 gives 0.45.
  auto level = [&](const std::atomic<std::uint32_t>& meter, float scale) {
    return engine ? static_cast<float>(meter.load(std::memory_order_relaxed)) / scale : 0.0f;
  };
  if (engine) {
    draw_level_meter(level(engine->input_level, 1000.0f), false, 0.0f, "Вход");
    draw_level_meter(level(engine->output_level, 1000.0f), true, level(engine->gate_level, 1000.0f), "Выход");
    const std::int64_t speech = setting_integer(app.settings, "speech", 0);
    // The speech meter appears only with a threshold above 0 and noise processing on, which counts
    // as on when the setting is missing.
    if (speech > 0 && json_bool_or(app.settings, "noise", true))
      draw_level_meter(level(engine->speech_level, 100.0f), true, static_cast<float>(speech) / 100.0f, "Речь");
  }
  if (test || app.call_room != 0) request_repaint_after(MIC_TEST_REPAINT_SECONDS);
  add_space(6.0f);
  if (test) draw_measurement(app, *engine);

  const std::string button =
      test ? "Закончить проверку · " + std::to_string(mic_test_seconds_left(app)) + " с" : "Начать проверку";
  // Handled last because both branches change the test state that the drawing above relied on. The
  // local shared engine pointer keeps the engine alive until the function returns.
  if (draw_mic_test_controls(test, button, width)) {
    if (test) stop_mic_test(app);
    else start_mic_test(app);
  }
}

void draw_mic_test_card(AppState& app) {
  settings_card([&](float inner) { draw_mic_test(app, inner); });
}

// Draws the button with wrapped help text beside it and reports a click without acting on it.
bool draw_mic_test_controls(bool running, std::string_view button_text, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const float button_w = running ? STOP_BUTTON_WIDTH : START_BUTTON_WIDTH;
  const ImVec2 start = window->DC.CursorPos;
  ImGui::BeginGroup();
  const bool clicked = themed_button(button_text, running ? STOP_BUTTON_FILL : theme_accent_strong_color(), button_w);
  ImGui::EndGroup();
  const char* help = running ? "Звук слышен только вам. Проверка закончится автоматически."
                             : "В наушниках вы услышите себя. На 30 секунд разговор приостановится.";
  // The gap exceeds the text offset by 8, which stays free at the right edge. Width 500 with the
  // stop button leaves 500 - 235 - 25 = 240; a very narrow card still wraps at 1.
  const float help_w = std::max(width - button_w - HELP_GAP, 1.0f);
  ImFont* font = family_font(FontFamily::regular, HELP_SIZE);
  const ImVec2 size = font->CalcTextSizeA(HELP_SIZE, FLT_MAX, help_w, help);
  const float row_h = std::max(38.0f, size.y);
  // Centres short text on the 38 high button: a height of 15 starts 11.5 down. Taller text starts
  // at the top and makes the row grow instead.
  const ImVec2 at(start.x + button_w + HELP_OFFSET, start.y + (38.0f - std::min(size.y, 38.0f)) * 0.5f);
  draw_text(window->DrawList, FontFamily::regular, HELP_SIZE, at, TEXT_MUTED, help, help_w);
  // The button moved the cursor past itself only, so the row is laid out again from its start as
  // one item covering button and text.
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(width, row_h));
  return clicked;
}
