/*
 * Draws the overlay page in ImGui's immediate style: each frame reads the settings document, shows
 * a usable value and writes a key back when the user changes it. Values out of range are clamped
 * for display and stay stored, except the corner, which is corrected. In the games section
 * add_game_entry extends the "games" array, and a row reports its removal for the caller to carry
 * out after the loop. The preview builds the real card from the same settings, so it reflects
 * changes made higher on the page in the same frame.
 */
#include "desktop/overlay_settings.h"

#include <algorithm>
#include <filesystem>

#include "base/json_access.h"
#include "base/text_case.h"
#include "base/utf8.h"
#include "desktop/overlay_hud.h"
#include "state/settings.h"
#include "imgui_internal.h"
#include "imgui_stdlib.h"
#include "platform/file_dialog.h"
#include "platform/local_files.h"
#include "ui/fonts.h"
#include "ui/setting_rows.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float HINT_SIZE = 13.0f;
constexpr float PREVIEW_MARGIN = 26.0f;
constexpr float PREVIEW_ROUNDING = 12.0f;
constexpr float SKY_ASPECT = 1.7f;
constexpr float LABEL_FIELD_WIDTH = 145.0f;
constexpr float ROW_BUTTON = 29.0f;
constexpr std::string_view EXE_SUFFIX = ".exe";
const char* const CORNERS[4] = {"Слева вверху", "Справа вверху", "Слева внизу", "Справа внизу"};
constexpr const char* PRIMARY_MONITOR = "Основной монитор";

void hint(const char* text) { label(sized_text(text, HINT_SIZE, TEXT_MUTED)); }

// Indexing a JSON value by key throws when it is, say, an array or text, so a settings document
// that is not an object is left alone.
void write_int(nlohmann::json& settings, const char* key, std::int64_t value) {
  if (settings.is_object()) settings[key] = value;
}

// A slider row bound to an integer key: the stored integer (or the default)
// shown clamped; the key changes only when the user moves the slider.
void slider(nlohmann::json& settings, const char* key, const char* caption, std::int64_t fallback, std::int64_t lo,
            std::int64_t hi, std::string_view suffix) {
  std::int64_t value = json_i64_clamped(settings, key, fallback, lo, hi);
  ImGui::PushID(key);
  if (labelled_slider_row(caption, value, lo, hi, 1, suffix)) write_int(settings, key, value);
  ImGui::PopID();
}

// A chooser as wide as `width` over labelled values; returns the picked value.
std::int64_t chooser(const char* id, float width, const std::string& shown,
                     const std::vector<std::pair<std::int64_t, std::string>>& entries, std::int64_t current) {
  // ImGui reads a negative item width as a distance from the right edge and zero as the default,
  // so the width is held to at least 1.
  ImGui::SetNextItemWidth(std::max(width, 1.0f));
  std::int64_t picked = current;
  ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(TEXT_BRIGHT));
  if (ImGui::BeginCombo(id, shown.c_str())) {
    for (const auto& [value, text] : entries) {
      // The entries share the label "##entry"; the pushed value gives each its own ID, so values
      // must differ within one list.
      ImGui::PushID(static_cast<int>(value));
      // Monitor names are shown as text, never as a format.
      if (ImGui::Selectable("##entry", value == current)) picked = value;
      ImGui::SameLine(ImGui::GetStyle().ItemSpacing.x);
      ImGui::TextUnformatted(text.c_str());
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopStyleColor();
  return picked;
}

// ImGui calls this after an edit, with UserData pointing at a std::size_t limit. Length is counted
// in characters, not bytes: 40 Cyrillic letters take 80 bytes and still fit a limit of 40.
// Whatever follows the last allowed character is deleted, which also shortens a long paste.
int keep_to_chars(ImGuiInputTextCallbackData* data) {
  const auto max_chars = *static_cast<const std::size_t*>(data->UserData);
  const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  if (utf8_length(text) > max_chars) {
    const auto keep = static_cast<int>(utf8_prefix_bytes(text, max_chars));
    data->DeleteChars(keep, data->BufTextLen - keep);
  }
  return 0;
}

void draw_preview(const AppState& app, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const HudModel model = build_hud_rows(app, true);
  const ImVec2 card = hud_card_size(model);
  const ImVec2 start = window->DC.CursorPos;
  const ImRect area(start, ImVec2(start.x + width, start.y + PREVIEW_MARGIN + card.y));
  // Space is reserved even when the area is scrolled out of view, so the page keeps its height;
  // ItemAdd then returns false and the painting is skipped.
  ImGui::ItemSize(area.GetSize());
  if (!ImGui::ItemAdd(area, 0)) return;
  ImDrawList* dl = window->DrawList;
  if (const Texture* sky = app.textures.find("sky"); sky && sky->width > 0 && sky->height > 0)
    paint_texture_cover(dl, sky->imgui_id(), SKY_ASPECT, area, PREVIEW_ROUNDING);
  else dl->AddRectFilled(area.Min, area.Max, theme_color(ThemeRole::panel), PREVIEW_ROUNDING);
  const ImVec2 centre = area.GetCenter();
  draw_hud_voice_card(model, dl, centre.x - card.x * 0.5f, centre.y - card.y * 0.5f);
}
}  // namespace

// Suffixes are cut repeatedly and in any letter case: "Game.exe.EXE" becomes "Game". A name made
// of nothing else, such as ".exe", is kept whole, so a non-empty name does not end up with an
// empty label.
std::string game_label_of(std::string_view name) {
  std::string_view label = name;
  while (label.size() >= EXE_SUFFIX.size() && utf8_lower(label.substr(label.size() - EXE_SUFFIX.size())) == EXE_SUFFIX)
    label.remove_suffix(EXE_SUFFIX.size());
  if (label.empty()) label = name;
  return std::string(utf8_first_chars(label, GAME_LABEL_MAX_CHARS));
}

// Works on a copy of the list and stores it as the last step, so an early return leaves the
// settings as they were. The order of the tests decides the answer: a full list reports `full`
// even for a program already in it. "/games/Tanks.EXE" is stored as "tanks.exe" with the label
// "tanks"; a path ending in a slash has no file name and gives `no_name`.
GameAdd add_game_entry(nlohmann::json& settings, std::string_view path) {
  const std::string file = std::filesystem::path(std::string(path)).filename().string();
  if (!utf8_is_valid(file)) return GameAdd::not_text;
  if (file.empty()) return GameAdd::no_name;
  const std::string exe = utf8_lower(file);
  const nlohmann::json& games = json_at(settings, "games");
  nlohmann::json list = games.is_array() ? games : nlohmann::json::array();
  if (list.size() >= GAMES_MAX) return GameAdd::full;
  if (find_game_entry_by_exe(list, exe)) return GameAdd::known;
  if (!settings.is_object()) return GameAdd::not_text;
  list.push_back(nlohmann::json{{"exe", exe}, {"label", game_label_of(exe)}});
  settings["games"] = std::move(list);
  return GameAdd::added;
}

std::int64_t shown_hud_place(const nlohmann::json& settings) {
  return std::clamp<std::int64_t>(json_i64_or(settings, "hud_place", 0), 0, 3);
}

void draw_overlay_settings(AppState& app, float width) {
  nlohmann::json& settings = app.settings;
  setting_switch_row(settings, "hud", "Показывать во время разговора", false);
  setting_switch_row(settings, "hud_keys", "Глобальные сочетания клавиш в звонке", false);
  setting_switch_row(settings, "hud_chat", "Игровая панель · Ctrl+Shift+Y", false);
  setting_switch_row(settings, "hud_talk", "Только говорящие и я", false);
  hint(OVERLAY_KEYS_HINT);
  add_space(6.0f);

  // Monitor: a stored number that names no monitor shows the primary one and stays stored.
  const std::int64_t screen = json_i64_or(settings, "hud_screen", 0);
  std::vector<std::pair<std::int64_t, std::string>> monitors{{0, PRIMARY_MONITOR}};
  for (std::size_t i = 0; i < app.monitors.size(); ++i)
    monitors.emplace_back(static_cast<std::int64_t>(i + 1), app.monitors[i].label);
  // With two monitors a stored 3 names none: the box shows the primary one, but the chooser still
  // gets 3 as current, so picking the primary (0) counts as a change and is written.
  const bool named = screen >= 1 && static_cast<std::uint64_t>(screen) <= app.monitors.size();
  const std::string shown = named ? app.monitors[static_cast<std::size_t>(screen - 1)].label : PRIMARY_MONITOR;
  // A pick is stored at once; a missing key stays missing until then.
  if (const std::int64_t picked = chooser("##hud_screen", width - 8, shown, monitors, screen); picked != screen)
    write_int(settings, "hud_screen", picked);

  {
    FontScope font(FontFamily::bold, 14.0f);
    ImGui::PushStyleColor(ImGuiCol_Header, color_vec4(COLOR_TRANSPARENT));
    const bool open = ImGui::CollapsingHeader("Игры и активность");
    ImGui::PopStyleColor();
    if (open) {
      FontScope body(FontFamily::regular, BODY_TEXT_SIZE);
      draw_game_settings(app, settings, width);
    }
  }

  draw_settings_card_separator();
  draw_settings_card_header("layout-panel-left", "Положение и размер");
  const std::int64_t place = shown_hud_place(settings);
  std::vector<std::pair<std::int64_t, std::string>> corners;
  for (std::int64_t i = 0; i < 4; ++i) corners.emplace_back(i, CORNERS[i]);
  // A stored corner outside the four is corrected while the page shows.
  const std::int64_t picked = chooser("##hud_place", width - 8, CORNERS[place], corners, place);
  if (picked != place || (settings.contains("hud_place") && json_at(settings, "hud_place") != place))
    write_int(settings, "hud_place", picked);
  // The defaults and limits of these sliders repeat those in build_hud_rows; changing one side
  // alone would make the page disagree with the card.
  slider(settings, "hud_scale", "Масштаб", 100, 75, 150, " %");
  slider(settings, "hud_opacity", "Непрозрачность", 86, 20, 100, " %");
  slider(settings, "hud_rows", "Участники", 6, 1, 12, "");

  section_caption("ПРЕДПРОСМОТР");
  draw_preview(app, width);
  hint(
      "Поверх оконных и безрамочных игр. Мышь проходит сквозь панель. При показе всего монитора панель может быть "
      "видна зрителям.");
  if (themed_button("Готово", theme_accent_strong_color(), width)) app.dialog_kind.clear();
}

void draw_game_settings(AppState& app, nlohmann::json& settings, float width) {
  setting_switch_row(settings, "game_detect", "Определять выбранные игры в активном окне", false);
  // Switching detection off hides the rest of the section, while the stored games and switches
  // stay.
  if (!json_bool_or(settings, "game_detect", false)) return;
  hint(
      "Сверяется только имя исполняемого файла активного окна. Список хранится на этом ПК. По умолчанию "
      "другие люди не видят игру.");
  if (themed_button("Добавить игру из файла", theme_surface_color(), width - 28)) {
    // Programs here have no ".exe": any regular executable file is a game.
    if (auto path = app.controls.desktop->file_dialog().open_file(GAME_FILE_DIALOG_TITLE, std::nullopt);
        path && is_regular_executable(*path))
      add_game_entry(settings, *path);
  }
  // Looked up after the button has run, so a game added in this frame is listed at once.
  const nlohmann::json& games = json_at(settings, "games");
  if (games.is_array() && settings.is_object()) {
    nlohmann::json& list = settings["games"];
    // A row only reports its index here. Erasing inside the loop would shift the later entries
    // while they are being drawn.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Entries that are not objects stay in the list undrawn; they still count, so `i` matches
      // the array position that is erased below.
      if (!list[i].is_object()) continue;
      ImGui::PushID(static_cast<int>(i));
      draw_game_row(list[i], i, remove);
      ImGui::PopID();
    }
    if (remove && *remove < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*remove));
  }
  setting_switch_row(settings, "game_only", "Оверлей только в выбранных играх", false);
  setting_switch_row(settings, "game_silent", "Не отвлекать уведомлениями во время игры", false);
  setting_switch_row(settings, "game_status", "Показывать название игры в моём статусе", false);
}

void draw_game_row(nlohmann::json& entry, std::size_t index, std::optional<std::size_t>& remove) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImVec2 start = window->DC.CursorPos;
  const float row_h = ROW_BUTTON;
  const std::string exe = ellipsize(json_text(entry, "exe"), 14);
  const ImVec2 exe_size = measure_text(FontFamily::regular, 12.0f, exe);
  draw_text(window->DrawList, FontFamily::regular, 12.0f, ImVec2(start.x, start.y + (row_h - exe_size.y) * 0.5f),
            TEXT_MUTED, exe);
  // Fields line up 110 points in for short names; a name 104 points wide pushes its field to 114.
  const float field_x = start.x + std::max(exe_size.x + 10.0f, 110.0f);
  window->DC.CursorPos = ImVec2(field_x, start.y + 2);
  // The field edits a copy; the entry's label is written only when the field reports a change.
  std::string text = json_text(entry, "label");
  std::size_t max_chars = GAME_LABEL_MAX_CHARS;
  ImGui::SetNextItemWidth(LABEL_FIELD_WIDTH);
  if (ImGui::InputText("##label", &text, ImGuiInputTextFlags_CallbackEdit, keep_to_chars, &max_chars))
    entry["label"] = text;
  const ImRect forget(ImVec2(field_x + LABEL_FIELD_WIDTH + 8, start.y),
                      ImVec2(field_x + LABEL_FIELD_WIDTH + 8 + ROW_BUTTON, start.y + ROW_BUTTON));
  if (icon_button(forget, "x", "Забыть игру", COLOR_RED)) remove = index;
  // The parts above were placed by hand, so the cursor returns to the start and the whole row is
  // laid out as one item.
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(forget.Max.x - start.x, row_h));
}
