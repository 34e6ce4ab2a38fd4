/*
 * Runs the modal window around the open dialog and the work that follows when it goes. The string
 * app.dialog_kind is the shared control: code opens, replaces or closes a dialog by changing it,
 * and host_dialog compares it with the copy taken at the start of the frame. While the two agree
 * the popup stays open; once they differ the popup closes, the dialog's secrets are forgotten and
 * run_dialog_closing_rules runs for the kind that went. The clean_up functions test the same
 * string, so a microphone test, preview or recorder goes even if its dialog was closed elsewhere.
 */
#include "app/dialog_host.h"

#include <algorithm>
#include <map>

#include "state/actions.h"
#include "app/main_layout.h"
#include "state/controls.h"
#include "state/settings.h"
#include "dialogs/dialog_layer.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/test_events.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float TITLE_SIZE = 21.0f;
constexpr float CLOSE_BUTTON_SIZE = 29.0f;
constexpr float HEADER_GAP = 11.0f;
// The scroll area leaves room for the header and the window's margins.
constexpr float CONTENT_HEIGHT_MARGIN = 158.0f;
constexpr float SETTINGS_MAX_HEIGHT = 720.0f;
// A microphone test ends by itself after this many whole seconds.
constexpr std::int64_t MIC_TEST_SECONDS = 29;
// Shared by host_dialog, which builds the popup name from it, and close_stale_dialog_window, which
// recognises our modals by it. The toolkit hides everything after "##" from a visible label but
// still uses it for the ID.
constexpr const char* MODAL_PREFIX = "##modal/";

// The transparent comparator std::less<> lets dialog_title look up a string_view without building
// a string. "share" has no row because its title depends on the state of the share.
const std::map<std::string, const char*, std::less<>>& title_table() {
  static const std::map<std::string, const char*, std::less<>> titles = {
      {"new", "Добавить сервер"},
      {"invite", "Пригласить друзей"},
      {"find", "Поиск сообщений"},
      {"friend", "Добавить друга"},
      {"rule", "Права в канале"},
      {"upload", "Вложения"},
      {"bots", "Боты и команды"},
      {"automod", "Фильтр сообщений"},
      {"poll", "Новый опрос"},
      {"timeout", "Тайм-аут"},
      {"ring", "Входящий звонок"},
      {"bot_key", "Подключение бота"},
      {"user", "Профиль"},
      {"recover", "Восстановить пароль"},
      {"call", "Участники звонка"},
      {"channel", "Создать канал"},
      {"quick", "Каналы и диалоги"},
      {"profile", "Мой профиль"},
      {"roles", "Роли сервера"},
      {"overlay", "Игровой оверлей"},
      {"rules", "Настройка доступа"},
      {"message", "Сообщение"},
      {"audit", "Журнал действий"},
      {"confirm", "Подтвердите действие"},
      {"space", "Настройки сервера"},
      {"members", "Участники"},
      {"bot_edit", "Параметры бота"},
      {"watch", "Прямой эфир"},
      {"password", "Смена пароля"},
      {"photo", "Изображение"},
      {"transfer", "Передача сервера"},
      {"emoji", "Эмодзи"},
      {"settings", "Голос и настройки"},
      {"emote", "Эмодзи сервера"},
      {"calendar", "События сервера"},
      {"group", "Новая беседа"},
      {"role_pick", "Мои роли"},
      {"record", "Голосовое сообщение"},
      {"effective", "Доступ участника"},
      {"notify", "Уведомления канала"},
      {"role_edit", "Права роли"},
      {"assign", "Роли участника"},
      {"reactions", "Реакции"},
      {"rename", "Изменить канал"},
      {"soundboard", "Панель звуков"},
      {"event_edit", "Настроить событие"},
      {"saved_posts", "Сохранённые сообщения"},
      {"sound_manage", "Звуки сервера"},
      {"availability", "Мой статус"},
      {"factor_setup", "Подключить приложение"},
      {"factor_codes", "Сохраните коды"},
      {"factor_check", "Подтвердите действие"},
      {"call_options", "Параметры звонка"},
      {"group_manage", "Участники беседы"},
      {"guild_profile", "Профиль на сервере"},
  };
  return titles;
}

// A flag missing from dialog_data counts as false, so a dialog opened without data takes its plain
// form.
bool data_flag(const AppState& app, const char* key) { return json_bool_or(app.dialog_data, key, false); }

// What the engine took from the settings, for the tests that follow the window.
std::string voice_engine_summary(const VoiceEngine& e) {
  auto n = [](const std::atomic<std::uint32_t>& v) { return std::to_string(v.load(std::memory_order_relaxed)); };
  auto b = [](const std::atomic<bool>& v) { return std::string(v.load(std::memory_order_relaxed) ? "1" : "0"); };
  return "kbps=" + n(e.kbps) + " ptt=" + b(e.ptt) + " ptt_vk=" + n(e.ptt_vk) + " gate=" + n(e.gate) +
         " noise=" + b(e.noise) + " gain=" + n(e.gain);
}

// The test's streams close first, then its engine goes.
void drop_mic_test(AppState& app) {
  app.mic_test_streams.reset();
  app.mic_test_engine.reset();
  app.mic_test_start.reset();
}

// Does nothing outside a call, so the clean-ups can call it without checking. In a call it starts
// the voice session anew and then sends the voice state for the room.
void restart_call_audio(AppState& app) {
  if (app.call_room <= 0) return;
  start_voice_session(app);
  send_voice_state(app, app.call_room);
}

// The close button only clears dialog_kind. host_dialog notices that right after this call, skips
// the body and closes the popup in the same frame.
void draw_header(AppState& app, const std::string& title) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 start = ImGui::GetCursorScreenPos();
  float right = start.x + ImGui::GetContentRegionAvail().x;
  {
    FontScope bold(FontFamily::bold, TITLE_SIZE);
    ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(TEXT_BRIGHT));
    ImGui::TextUnformatted(title.c_str());
    ImGui::PopStyleColor();
  }
  ImRect close(ImVec2(right - CLOSE_BUTTON_SIZE, start.y), ImVec2(right, start.y + CLOSE_BUTTON_SIZE));
  if (icon_button(close, "x", "Закрыть", TEXT_MUTED)) app.dialog_kind.clear();
  // The title may be taller or shorter than the button, so the content starts below whichever
  // reaches lower. The empty Dummy submits an item after the cursor was moved by hand, which the
  // toolkit needs to count that space in the window's size.
  float header_bottom = std::max(window->DC.CursorPos.y, close.Max.y);
  ImGui::SetCursorScreenPos(ImVec2(start.x, header_bottom));
  ImGui::Dummy(ImVec2(0, 0));
  add_space(HEADER_GAP);
}
}  // namespace

// The tests for "share" are ordered: camera_only wins over drawing, and both win over whether a
// capture runs. Other kinds come from the table.
std::string dialog_title(const AppState& app, std::string_view kind) {
  if (kind == "share") {
    if (data_flag(app, "camera_only")) return "Включить камеру";
    if (data_flag(app, "drawing")) return "Область экрана";
    if (!app.screen_capture) return "Демонстрация экрана";
    return "Управление показом";
  }
  auto it = title_table().find(kind);
  return it == title_table().end() ? "Kestrune" : it->second;
}

// Each rule is the smaller of the room left and a fixed maximum: settings in a window 800 wide
// gets 758, in one 1920 wide it gets 988. A running share with none of the three flags set falls
// through to the default width. A very narrow window can give a negative result, which host_dialog
// raises to 1.
float dialog_content_width(const AppState& app, std::string_view kind, float w) {
  if (kind == "settings") return std::min(w - 42, 988.0f);
  if (kind == "space") return std::min(w - 88, 820.0f);
  if (kind == "watch" || kind == "photo") return std::min(w - 100, 1350.0f);
  if (kind == "share") {
    if (data_flag(app, "drawing")) return std::min(w - 100, 820.0f);
    if (!app.screen_capture || data_flag(app, "switch") || data_flag(app, "camera_only"))
      return std::min(w - 82, 914.0f);
  }
  return DIALOG_DEFAULT_WIDTH;
}

void close_stale_dialog_window() {
  note_test_state("dialog", "none");
  ImGuiContext& g = *GImGui;
  // Only the bottom of the popup stack is examined, since a dialog is opened at level 0. Its
  // Window may still be null when the popup was opened but not yet drawn, hence the check before
  // its flags and name are read.
  if (g.OpenPopupStack.Size == 0) return;
  ImGuiWindow* bottom = g.OpenPopupStack[0].Window;
  if (bottom && (bottom->Flags & ImGuiWindowFlags_Modal) && std::string_view(bottom->Name).starts_with(MODAL_PREFIX))
    ImGui::ClosePopupToLevel(0, false);
}

void host_dialog(AppState& app) {
  sync_dialog_kind(app);
  // A copy, not a reference: the header, the body or the closing code below may change
  // app.dialog_kind, and the rest of the frame must still know which dialog it is drawing.
  const std::string kind = app.dialog_kind;
  if (kind.empty()) return;
  note_test_state("dialog", kind);
  ImGuiContext& g = *GImGui;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float screen_w = viewport->Size.x, screen_h = viewport->Size.y;
  const std::string title = dialog_title(app, kind);
  const float width = std::max(dialog_content_width(app, kind, screen_w), 1.0f);
  const bool settings = kind == "settings";
  // Taken before the body runs, because the body gets the whole state and may change dialog_data.
  // The closing rule for settings compares them with the devices chosen at the end; for other
  // kinds they stay empty.
  std::string initial_input, initial_output;
  if (settings) {
    initial_input = json_text(app.dialog_data, "initial_input");
    initial_output = json_text(app.dialog_data, "initial_output");
  }

  const std::string name = MODAL_PREFIX + kind;
  // The ID follows from the kind, so replacing one dialog by another gives an ID that is not open
  // yet. The old popup stack is then closed from the bottom and the new modal opened within this
  // same call.
  const ImGuiID popup_id = ImGui::GetID(name.c_str());
  if (!ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) {
    if (g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
    ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
  }
  // The toolkit paints the backdrop when it renders the frame, long after any
  // pushed colour is gone, so the style itself carries it.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = color_vec4(DIALOG_BACKDROP);
  // Set on each frame with the pivot in the middle, so the dialog stays centred when the main
  // window is resized.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const float settings_h = std::max(std::min(screen_h - 42, SETTINGS_MAX_HEIGHT), 1.0f);
  // Settings follows the window's height on each frame: 700 gives 658, 1080 gives the cap of 720.
  // It has no padding, so its size is the content size. Other kinds add padding on both sides: a
  // content width of 420 makes a window 468 wide.
  if (settings) ImGui::SetNextWindowSize(ImVec2(width, settings_h), ImGuiCond_Always);
  else
    // The share dialog changes its width with its mode (picker, drawing, running share).
    ImGui::SetNextWindowSize(ImVec2(width + 2 * DIALOG_PADDING, std::max(screen_h - 48, 100.0f)),
                             kind == "share" ? ImGuiCond_Always : ImGuiCond_Appearing);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, color_vec4(theme_color(ThemeRole::canvas)));
  ImGui::PushStyleColor(ImGuiCol_Border, color_vec4(theme_color(ThemeRole::separator)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, DIALOG_ROUNDING);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, DIALOG_ROUNDING);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, settings ? ImVec2(0, 0) : ImVec2(DIALOG_PADDING, DIALOG_PADDING));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  if (ImGui::BeginPopupModal(name.c_str(), nullptr, flags)) {
    ImGuiWindow* modal = ImGui::GetCurrentWindow();
    // Escape first closes a menu open inside the dialog; the toolkit has already
    // closed it when this runs, so the depth of the previous frame decides.
    const ImGuiID depth_key = ImGui::GetID("##popup_depth");
    // An example of the depth rule: with a menu open over the dialog the stack holds 2, and 2 is
    // stored at the end of the frame. Escape closes the menu, the stack drops to 1, and 2 > 1
    // makes topmost false, so the dialog stays. That frame stores 1, and the next Escape closes
    // the dialog.
    const int previous_depth = modal->StateStorage.GetInt(depth_key, 0);
    const bool topmost = g.OpenPopupStack.Size > 0 && g.OpenPopupStack.back().PopupId == popup_id &&
                         previous_depth <= g.OpenPopupStack.Size;
    bool close_requested = false;
    // A dialog opened by this very click (a press that opens it at once) has
    // no size yet: the click is not outside it.
    if (topmost && !modal->Appearing && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !modal->Rect().Contains(g.IO.MousePos))
      close_requested = true;
    if (topmost && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
      close_requested = true;
      // Claims the key for this popup so that other key handling in the frame does not act on the
      // same press.
      ImGui::SetKeyOwner(ImGuiKey_Escape, popup_id);
    }
    // Popped before the body so that child windows and popups inside the dialog do not inherit its
    // rounding, borders and padding. The else branch pops the same five, keeping the style stack
    // balanced when the modal is not drawn.
    ImGui::PopStyleVar(5);
    if (settings) {
      draw_dialog(app, kind, width, settings_h);
    } else {
      ImGui::PushItemWidth(width);
      draw_header(app, title);
      if (app.dialog_kind == kind) {
        ImGui::BeginChild("content", ImVec2(width, std::max(screen_h - CONTENT_HEIGHT_MARGIN, 1.0f)), false);
        // One width for every frame: a page of auto-sized cards laid out
        // narrower whenever a scroll bar shows would never settle. A dialog
        // that may scroll narrows its own rows (the user card does).
        draw_dialog(app, kind, width, screen_h);
        ImGui::EndChild();
      }
      ImGui::PopItemWidth();
    }
    // Tested again because the body may already have closed or replaced the dialog during this
    // frame; a click outside must not then clear the newly opened kind.
    if (close_requested && app.dialog_kind == kind) {
      if (kind == "ring") {
        app.controls.call->send_decline_call(app);
        // Declined once: the closing rule must not decline again.
        app.ringtone.reset();
        app.ringing_since.reset();
      }
      app.dialog_kind.clear();
    }
    // Stored after the body, so a menu opened in this frame is counted when the next one compares
    // depths.
    modal->StateStorage.SetInt(depth_key, g.OpenPopupStack.Size);
    if (app.dialog_kind != kind) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    ImGui::PopStyleVar(5);
  }
  ImGui::PopStyleColor(2);

  // Past this point the dialog has gone. app.dialog_kind is now empty or names its successor, so
  // the steps below use the copy in kind.
  if (app.dialog_kind == kind) return;
  app.dialog_kind_seen = app.dialog_kind;
  forget_dialog_secrets(app, kind);
  run_dialog_closing_rules(app, kind, initial_input, initial_output);
}

void run_dialog_closing_rules(AppState& app, const std::string& closed, const std::string& initial_input,
                              const std::string& initial_output) {
  // Closing by the header's button reaches this rule with the ringing fields still set, so the
  // decline is sent here. Escape and a click outside have already sent it and cleared both.
  if (closed == "ring") {
    // Closed while it still rings: the call is declined.
    if (app.ringing_since || app.ringtone) app.controls.call->send_decline_call(app);
  } else if (closed == "upload") {
    clear_upload_picks(app.uploads);
  } else if (closed == "soundboard") {
    save_settings(app);
  } else if (closed == "record") {
    app.controls.audio->stop_clip_playback(app);
    app.awaited_voice_message.clear();
    app.sound_output.reset();
    if (app.voice_engine) {
      // The clip belongs to the engine and is replaced under the engine's lock.
      std::lock_guard held(app.voice_engine->lock);
      app.voice_engine->clip.reset();
    }
  } else if (closed == "watch") {
    // A stream moved to its own window goes on after the dialog closes.
    if (!app.popped_out) stop_watching(app);
    save_settings(app);
  } else if (closed == "share") {
    app.share_sources.clear();
    save_settings(app);
  } else if (closed == "overlay") {
    save_settings(app);
    app.hud_hidden = false;
  } else if (closed == "settings") {
    save_settings(app);
    apply_voice_settings(app.voice_engine, app.settings, app.muted, app.deafened);
    if (app.voice_engine) note_test_event("voice-engine", voice_engine_summary(*app.voice_engine));
    // Must be read before drop_mic_test, which resets the streams it looks at.
    bool test_ran = app.mic_test_streams != nullptr;
    drop_mic_test(app);
    app.hud_hidden = false;
    bool devices_changed =
        json_text(app.settings, "input") != initial_input || json_text(app.settings, "output") != initial_output;
    if (app.call_room > 0) {
      // A test during a call needs the full restart, which also sends the voice state. A mere
      // change of device starts only the session again, and with neither the running audio is left
      // alone.
      if (test_ran) {
        restart_call_audio(app);
      } else if (devices_changed) {
        start_voice_session(app);
      }
    }
  }
}

void clean_up_mic_test(AppState& app) {
  // Without a running test it returns at once; otherwise each frame would restart the audio of an
  // ongoing call.
  if (!app.mic_test_streams) return;
  // At 29 whole seconds the test still runs; at 30 it ends, even with settings open. With no start
  // time recorded, only leaving settings ends it.
  bool expired = app.mic_test_start && whole_seconds_since(app, *app.mic_test_start) > MIC_TEST_SECONDS;
  if (!expired && app.dialog_kind == "settings") return;
  drop_mic_test(app);
  restart_call_audio(app);
}

void clean_up_capture_preview(AppState& app) {
  if (app.dialog_kind == "share") return;
  app.capture_preview.reset();
  app.textures.remove("preview-frame");
  app.share_sources.clear();
}

void clean_up_voice_recorder(AppState& app) {
  if (app.dialog_kind == "record") return;
  // The call's audio restarts only if there was a recorder to stop, so ordinary frames leave the
  // call untouched. The recorded note is dropped either way.
  if (app.voice_recorder) {
    app.voice_recorder.reset();
    restart_call_audio(app);
  }
  app.recorded_note.reset();
}
