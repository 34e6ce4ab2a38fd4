/*
 * Draws the bodies of two dialogs from the app's dialog state. The filter form edits that state in
 * place: the phrases live in dialog_texts[1], the switches and the mention limit in dialog_data,
 * and the save button joins both into one request and closes the dialog. The audit log only reads
 * the "list" array of dialog_data and prints three texts per entry. The phrase limit is applied on
 * two paths, while the user types and once more when the request is built.
 */
#include "dialogs/message_filter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/civil_time.h"
#include "base/json_access.h"
#include "base/utf8.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_bodies.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
// The number of text lines visible at once, not a limit on how many phrases can be entered.
constexpr float TERMS_ROWS = 5;
constexpr float TERMS_WIDTH_MARGIN = 12;
constexpr float ENTRY_SPACING = 6;

// Searched from front to back by audit_action_label, so the order does not matter. The size is
// written out: one entry more than 34 does not compile, so raise the number together with the
// list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> ACTION_LABELS = {{
    {"ban", "Блокировка"},
    {"kick", "Исключение"},
    {"role", "Назначение модератора"},
    {"stage", "Управление сценой"},
    {"unban", "Снятие блокировки"},
    {"emote", "Эмодзи"},
    {"space", "Параметры сервера"},
    {"leave", "Выход с сервера"},
    {"assign", "Роли участника"},
    {"rename", "Параметры канала"},
    {"invite", "Смена приглашения"},
    {"automod", "Настройка фильтра"},
    {"timeout", "Тайм-аут"},
    {"channel", "Создание канала"},
    {"transfer", "Передача сервера"},
    {"filtered", "Отфильтровано"},
    {"bot_save", "Настройка бота"},
    {"role_pick", "Выбор роли"},
    {"sound_add", "Новый звук"},
    {"role_save", "Сохранение роли"},
    {"overwrite", "Доступ к каналу"},
    {"drop_room", "Удаление канала"},
    {"invite_add", "Временное приглашение"},
    {"sound_drop", "Удаление звука"},
    {"event_save", "Сохранение события"},
    {"event_drop", "Отмена события"},
    {"disconnect", "Отключение"},
    {"bot_delete", "Удаление бота"},
    {"bot_rotate", "Смена токена"},
    {"invite_join", "Вход по приглашению"},
    {"voice_limit", "Модерация голоса"},
    {"role_delete", "Удаление роли"},
    {"invite_revoke", "Отзыв приглашения"},
    {"profile_reset", "Сброс профиля"},
}};

// Keeps the phrases within FILTER_TERMS_CHARS characters while they are typed.
int terms_callback(ImGuiInputTextCallbackData* data) {
  // The limit is counted in characters but the callback wants bytes, so the size of the cut view
  // is returned. 1960 Cyrillic letters, two bytes each in UTF-8, give 3920.
  return keep_typed_string(data, [](std::string_view typed) { return limit_filter_terms(typed).size(); });
}

// ImGui takes the wrap position in window coordinates, so the width is added to the cursor's x.
// The pop must match the push, or later text in the window would wrap here too.
void wrapped(std::string text, float size, ImU32 color, float width) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  label(sized_text(std::move(text), size, color));
  ImGui::PopTextWrapPos();
}
}  // namespace

std::string audit_action_label(std::string_view code) {
  for (const auto& [key, text] : ACTION_LABELS)
    if (key == code) return std::string(text);
  return std::string(code);
}

std::string audit_entry_byline(const nlohmann::json& entry) {
  // An entry of 5 March, 14:07 local time, reads "05.03  14:07    @login"; the year is not shown.
  return format_local_time(local_date_time(json_i64(entry, "at")), "%d.%m  %H:%M") + "    @" +
         json_text(entry, "login");
}

std::string_view limit_filter_terms(std::string_view terms) { return utf8_first_chars(terms, FILTER_TERMS_CHARS); }

void draw_automod_dialog(AppState& app, const DialogFrame& frame) {
  Json& data = app.dialog_data;
  // The rows below work on this same JSON and the request is built from it, so a value of another
  // type, null included, first becomes an empty object.
  if (!data.is_object()) data = Json::object();
  wrapped(
      "Правила проверяются при отправке и изменении сообщений. Участники с правом модерации сообщений освобождены "
      "от проверки.",
      14, TEXT_MUTED, frame.width);
  section_caption("НЕЖЕЛАТЕЛЬНЫЕ ФРАЗЫ");
  std::string& terms = app.dialog_texts[1];
  // The field edits the string's own storage, so it starts with room for at least 64 bytes;
  // further growth goes through terms_callback.
  if (terms.capacity() < 64) terms.reserve(64);
  {
    // Must be in force before the height is computed, because GetTextLineHeight measures the
    // current font. A line of 16 with a padding of 4 gives 5 * 16 + 2 * 4 = 88.
    FontScope font(FontFamily::regular, 14);
    const float height = ImGui::GetTextLineHeight() * TERMS_ROWS + ImGui::GetStyle().FramePadding.y * 2;
    // ImGui reads a zero or negative size as "choose one yourself", hence the floor of 1 in a very
    // narrow frame.
    const ImVec2 size(std::max(frame.width - TERMS_WIDTH_MARGIN, 1.0f), height);
    ImGui::InputTextMultiline("##terms", terms.data(), terms.capacity() + 1, size,
                              ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit, terms_callback,
                              &terms);
    // The multiline field takes no hint text, so the hint is painted over it. This has to follow
    // the field directly: GetItemRectMin refers to the last item submitted.
    if (terms.empty()) {
      const ImVec2 at = ImGui::GetItemRectMin() + ImGui::GetStyle().FramePadding;
      draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 14, at, TEXT_MUTED,
                "Одна фраза на строку, до 40 фраз");
    }
  }
  setting_switch_row(data, "links", "Запрещать ссылки HTTP и www", false);
  setting_switch_row(data, FILTER_REPEAT_KEY, "Не повторять текст в течение минуты", false);
  setting_slider_row(data, "mentions", "Лимит @ · 0 без лимита", 0, FILTER_MENTIONS_MAX);
  // The callback runs only when the field is edited, so the limit is applied again here to cover
  // text that reached the string in another way.
  if (themed_button("Сохранить фильтр", theme_accent_strong_color(), frame.width))
    send_and_close_dialog(app, automod_request(app.current_space, std::string(limit_filter_terms(terms)), data));
}

void draw_audit_dialog(AppState& app, const DialogFrame& frame) {
  const Json& list = json_at(app.dialog_data, "list");
  // A missing list and an empty one look the same to the user.
  if (!list.is_array() || list.empty()) return label(sized_text("Пока нет записей", 15, TEXT_MUTED));
  for (const Json& entry : list) {
    label(bold_text_owned(audit_action_label(json_str(entry, "event")), 15, TEXT_BRIGHT));
    label(sized_text(audit_entry_byline(entry), 13, theme_accent_color()));
    wrapped(json_text(entry, "detail"), 13, TEXT_MUTED, frame.width);
    add_space(ENTRY_SPACING);
    ImGui::Separator();
    add_space(ENTRY_SPACING);
  }
}
