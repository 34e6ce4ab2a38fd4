/*
 * Draws the settings cards with Dear ImGui straight from the JSON settings document: each frame a
 * card reads its keys, shows them and writes a click or drag back at once. The code keeps no state
 * of its own, so a control drawn later in the same frame already sees what an earlier one wrote. A
 * device card passes from the column or card wrapper to its body, then to the combo and its list
 * of entries. Direct writes here first check that the document is an object, because indexing a
 * JSON string, number or array by key throws.
 */
#include "call/voice_settings_cards.h"

#include <algorithm>

#include "base/json_access.h"
#include "call/setting_widgets.h"
#include "call/voice_profiles.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float COMBO_TEXT_SIZE = 13.5f;
// Rows an open list shows before it scrolls, and the room above and below
// them (the cards lay out without window padding, which the list would take).
constexpr std::size_t COMBO_MAX_ROWS = 20;
constexpr float COMBO_LIST_PADDING_Y = 6.0f;
constexpr const char* DEFAULT_DEVICE = "По умолчанию";
const std::string INPUT_MODES[2] = {"Активация голосом", "Нажми и говори"};

// The look of one device card together with the two settings keys it edits. The pointers refer to
// string literals, so a returned copy stays valid without owning anything.
struct DeviceCardKind {
  const char* icon;
  const char* title;
  const char* device_key;
  const char* level_key;
};
// Any kind other than microphone gets the output card, so a new DeviceKind value would need its
// own branch here.
DeviceCardKind device_card_kind(DeviceKind kind) {
  if (kind == DeviceKind::microphone) return {"mic", "Микрофон", "input", "gain"};
  return {"headphones", "Наушники и динамики", "output", "volume"};
}

void muted_line(const char* text, float size) { label(sized_text(text, size, TEXT_MUTED)); }

// A combo box as wide as the card with its button text in the card's look.
// `entries`: how many rows the open list holds. Its height is given from
// them rather than measured from a first hidden frame, so the list opens
// whole, its last entry included.
bool begin_card_combo(const char* id, const std::string& shown, std::size_t entries) {
  // Applies to the next item only, which has to be the combo itself.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(TEXT_BRIGHT));
  FontScope font(FontFamily::regular, COMBO_TEXT_SIZE);
  const ImGuiStyle& style = ImGui::GetStyle();
  // An empty list still gets the height of one row, and 50 entries get that of 20 and scroll.
  const float rows = static_cast<float>(std::clamp<std::size_t>(entries, 1, COMBO_MAX_ROWS));
  // Spacing lies between rows only, so one is taken off the end. With a 14 px font and 4 px
  // spacing, three rows need 3 * 18 - 4 + 12 = 62 px. A width of 0 leaves that axis to the
  // toolkit.
  ImGui::SetNextWindowSize(
      ImVec2(0, rows * (ImGui::GetFontSize() + style.ItemSpacing.y) - style.ItemSpacing.y + 2 * COMBO_LIST_PADDING_Y));
  // Pushed before BeginCombo because the list window takes its padding when it begins, and popped
  // right after so that the rest of the card keeps its own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, COMBO_LIST_PADDING_Y));
  const bool open = ImGui::BeginCombo(id, shown.c_str(), ImGuiComboFlags_HeightLarge);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // On true the caller must draw the rows and call EndCombo; on false it must do neither. The font
  // scope ends here, which is why the functions that draw the entries set the font again.
  return open;
}
}  // namespace

// The result indexes PTT_KEYS without a further check, so a stored value out of range is pulled to
// the nearest row: -3 gives 0 and 99 gives the last one.
std::size_t ptt_key_row(const nlohmann::json& settings) {
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(setting_integer(settings, "ptt_key", 0), 0, PTT_KEYS.size() - 1));
}

// A missing name, a value of another type and an empty string all read as the default device. The
// type test has to come first, since get_ref throws on anything but a string.
std::string device_button_text(const nlohmann::json& settings, const char* key) {
  const nlohmann::json& v = json_at(settings, key);
  if (!v.is_string() || v.get_ref<const std::string&>().empty()) return DEFAULT_DEVICE;
  return v.get<std::string>();
}

std::string voice_statistics_line(std::int64_t ping_ms, const VoiceStats& stats) {
  return "Сеть " + std::to_string(ping_ms) + " мс   ·   буфер " + std::to_string(stats.buffered_ms) +
         " мс   ·   паузы " + std::to_string(stats.pauses) + "   ·   сбросы " + std::to_string(stats.drops);
}

void draw_device_columns(nlohmann::json& settings, const std::vector<std::string>& inputs,
                         const std::vector<std::string>& outputs) {
  equal_columns(2, [&](int column, float) {
    if (column == 0) draw_audio_device_card(settings, DeviceKind::microphone, inputs);
    else draw_audio_device_card(settings, DeviceKind::output, outputs);
  });
}

// Adds only the card frame; the body below draws the content and does the writing.
void draw_audio_device_card(nlohmann::json& settings, DeviceKind kind, const std::vector<std::string>& names) {
  settings_card([&](float) { draw_device_card_body(settings, kind, names); });
}

void draw_device_card_body(nlohmann::json& settings, DeviceKind kind, const std::vector<std::string>& names) {
  const DeviceCardKind card = device_card_kind(kind);
  draw_settings_card_header(card.icon, card.title);
  // The part after "##" is not displayed but still forms the id, so "##input" and "##output" stay
  // apart when both cards are on screen.
  const std::string id = std::string("##") + card.device_key;
  const std::string current = json_text(settings, card.device_key);
  // One entry more than there are names, for the default device row at the top.
  if (begin_card_combo(id.c_str(), device_button_text(settings, card.device_key), names.size() + 1)) {
    // An empty string here can mean either the default device or no pick at all, so the returned
    // flag has to be tested before the text is used. Picking the current device again writes
    // nothing.
    std::string chosen;
    if (draw_device_entries(ImGui::GetContentRegionAvail().x, current, names, chosen) && chosen != current &&
        settings.is_object())
      settings[card.device_key] = chosen;
    ImGui::EndCombo();
  }
  add_space(5.0f);
  setting_value_slider(settings, card.level_key, "Громкость", SliderRange{100, 0, 200, 1}, " %");
}

bool draw_device_entries(float width, const std::string& current, const std::vector<std::string>& names,
                         std::string& chosen) {
  bool picked = false;
  FontScope font(FontFamily::regular, COMBO_TEXT_SIZE);
  // The default row counts as selected when no name is stored. A stored name that is absent from
  // the list leaves every row unselected, though the button still shows it.
  if (ImGui::Selectable(DEFAULT_DEVICE, current.empty(), 0, ImVec2(width, 0))) {
    chosen.clear();
    picked = true;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // All rows share the label "##device", and two devices may carry the same name, so the index
    // is what gives each row its own id.
    ImGui::PushID(static_cast<int>(i));
    // Device names are shown as text: a name is never a format string.
    if (ImGui::Selectable("##device", names[i] == current, 0, ImVec2(width, 0))) {
      chosen = names[i];
      picked = true;
    }
    // Moves back to the left edge of the row just drawn, so the name is painted over the
    // full-width selectable and the whole row stays clickable.
    ImGui::SameLine(ImGui::GetStyle().ItemSpacing.x);
    ImGui::TextUnformatted(names[i].c_str());
    ImGui::PopID();
  }
  return picked;
}

void draw_input_mode_card(nlohmann::json& settings) {
  draw_settings_card_header("radio", "Режим ввода");
  const bool ptt = json_bool_or(settings, "ptt", false);
  const SegmentedClick click = segmented_choice(INPUT_MODES, ptt ? 1 : 0);
  if (click.clicked && settings.is_object()) settings["ptt"] = click.index == 1;
  // Read again rather than taken from `ptt`, so the key list appears or disappears in the same
  // frame as the click.
  if (json_bool_or(settings, "ptt", false)) {
    const std::size_t row = ptt_key_row(settings);
    if (begin_card_combo("##ptt_key", PTT_KEYS[row].label, PTT_KEYS.size())) {
      draw_ptt_key_entries(settings, row);
      ImGui::EndCombo();
    }
  }
  add_space(2.0f);
  setting_switch_row(settings, "join_muted", "Входить с выключенным микрофоном", false);
}

// Stores the row number, not the key's label, so reordering PTT_KEYS would change what saved
// settings mean.
void draw_ptt_key_entries(nlohmann::json& settings, std::size_t current) {
  FontScope font(FontFamily::regular, COMBO_TEXT_SIZE);
  for (std::size_t i = 0; i < PTT_KEYS.size(); ++i)
    if (ImGui::Selectable(PTT_KEYS[i].label, i == current) && settings.is_object())
      settings["ptt_key"] = static_cast<std::int64_t>(i);
}

void draw_sound_cleanup_card(nlohmann::json& settings) {
  draw_settings_card_header("waves", "Очистка звука");
  setting_switch_row(settings, "noise", "Нейросетевое шумоподавление", true);
  // The fallback must match the one given to the switch above; otherwise a missing key would show
  // the switch on and the slider hidden. Hiding the slider leaves the stored strength as it was.
  if (json_bool_or(settings, "noise", true)) {
    setting_value_slider(settings, "strength", "Сила подавления", SliderRange{88, 0, 100, 1}, " %");
    add_space(2.0f);
  }
  draw_settings_card_separator();
  setting_switch_row(settings, "echo", "Подавлять эхо звонка", true);
  draw_settings_card_separator();
  setting_switch_row(settings, "highpass", "Убирать гул ниже 75 Гц", true);
  draw_settings_card_separator();
  setting_switch_row(settings, "auto", "Выравнивать громкость речи", true);
}

void draw_sensitivity_card(nlohmann::json& settings) {
  draw_settings_card_header("sliders-horizontal", "Чувствительность микрофона");
  setting_switch_row(settings, "adaptive", "Подстраивать порог под фон", true);
  setting_value_slider(settings, "gate", "Порог срабатывания", SliderRange{4, 0, 50, 1}, "");
  // Looked up after the slider, so the line follows a drag in the same frame. Only a stored
  // integer 0 shows it; a missing key or another type does not, and the type test keeps get from
  // throwing.
  const nlohmann::json& gate = json_at(settings, "gate");
  if (gate.is_number_integer() && gate.get<std::int64_t>() == 0) muted_line("Микрофон открыт постоянно.", 12.0f);
}

void draw_fine_tuning_card(nlohmann::json& settings) {
  // Closed the first time; the toolkit keeps its state for the running program.
  ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(TEXT_NORMAL));
  // Removes the filled bar behind the open header; the hover and pressed colours are separate and
  // stay.
  ImGui::PushStyleColor(ImGuiCol_Header, color_vec4(COLOR_TRANSPARENT));
  bool open = false;
  {
    // The scope ends before the section is drawn, so only the header text is bold.
    FontScope font(FontFamily::bold, 14.0f);
    open = ImGui::CollapsingHeader("Точная настройка обработки");
  }
  ImGui::PopStyleColor(2);
  if (open) draw_voice_fine_tuning(settings);
}

void draw_bitrate_card(nlohmann::json& settings) {
  draw_settings_card_header("audio-lines", "Битрейт голоса");
  setting_choice_row(settings, "kbps", 96, BITRATE_CHOICES, " кбит/с");
  muted_line("Opus, 48 кГц. Для обычной речи достаточно 96 кбит/с.", 13.0f);
}

void draw_playback_buffer_card(nlohmann::json& settings, std::int64_t call_room, const SharedVoiceEngine& engine,
                               std::int64_t last_pong_ms) {
  draw_settings_card_header("signal", "Буфер воспроизведения");
  setting_choice_row(settings, "buffer", 40, BUFFER_CHOICES, " мс");
  setting_switch_row(settings, "auto_buffer", "Увеличивать буфер при скачках задержки", true);
  // Room 0 stands for no call: the separator and the statistics line are both left out.
  if (call_room == 0) return;
  draw_settings_card_separator();
  // Without an engine the line is still drawn, from default statistics.
  const VoiceStats stats = engine ? voice_stats(*engine) : VoiceStats{};
  label(sized_text(voice_statistics_line(last_pong_ms, stats), 13.0f, TEXT_MUTED));
}

void draw_share_audio_card(nlohmann::json& settings) {
  draw_settings_card_header("monitor-play", "Звук демонстрации");
  setting_value_slider(settings, "duck", "Приглушать эфир, когда кто-то говорит", SliderRange{0, 0, 100, 1}, " %");
  muted_line("Только у вас. Громкость голосов не меняется.", 13.0f);
}

void draw_notification_card(nlohmann::json& settings) {
  draw_settings_card_header("bell-ring", "Звонки и сообщения");
  setting_switch_row(settings, "ring_sound", "Мелодия входящего звонка", true);
  draw_settings_card_separator();
  setting_switch_row(settings, "silent", "Скрыть уведомления о сообщениях", false);
  draw_settings_card_separator();
  setting_switch_row(settings, "desktop", DESKTOP_NOTIFICATION_CAPTION, false);
  // The preview switch is offered only while desktop notifications are on; its stored value is
  // kept while it is hidden.
  if (json_bool_or(settings, "desktop", false))
    setting_switch_row(settings, "preview_alert", "Показывать имя и текст в уведомлении", false);
  draw_settings_card_separator();
  setting_switch_row(settings, "game_silent", "Не отвлекать уведомлениями во время игры", false);
}
