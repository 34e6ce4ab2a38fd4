/*
 * Draws the message composer of the current room and turns input into requests. Each frame
 * draw_composer lays out the box, runs the text field, then offers suggestions, buttons, sending
 * and the reply or edit bar, and returns the top edge of what it drew. The text lives in
 * app.drafts per room; the field edits that string directly through editor_callback. State kept
 * per toolkit context remembers what the field last left there, so a change made elsewhere can be
 * told from typing. The order matters: suggestions need the field's result, and the Escape rules
 * need to know whether a list was shown.
 */
#include "chat/composer/composer.h"

#include <chrono>

#include "state/permissions.h"
#include "state/actions.h"
#include "chat/messages/attachment.h"
#include "chat/composer/composer_clipboard.h"
#include "chat/composer/composer_draft.h"
#include "chat/composer/composer_suggestions.h"
#include "state/dialog_state.h"
#include "net/protocol.h"
#include "ui/context_state.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/test_events.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr float BOX_ROUNDING = 13;
constexpr float BUTTON_SIZE = 34;
constexpr float SEND_ROUNDING = 10;
constexpr float EDITOR_TEXT_SIZE = 15;
constexpr const char* SUGGESTION_POPUP = "##composer-suggestions";

// What the editor left in the draft, so that a change made elsewhere (sent,
// restored, a suggestion picked, an edit begun) is loaded into the field
// while it keeps the focus.
struct EditorSync {
  ImGuiID id = 0;
  std::string written;
  bool reload = false;
  bool cursor_to_end = false;
  // Set on each pass before the field runs, since the callback is given no user data and reaches
  // the draft through here.
  std::string* draft = nullptr;
};
// Per toolkit context: every window of its own keeps its own editor state.
struct ComposerUiState {
  EditorSync sync;
  // Draft whose suggestions the user dismissed with Escape; they stay hidden
  // until the draft changes.
  std::string dismissed_draft;
  // Tells the current frame that an Escape pressed now may belong to the suggestion list, even if
  // that list is no longer drawn.
  bool popup_shown_last_frame = false;
};
ComposerUiState& ui_state() { return context_state<ComposerUiState>("composer.ui_state"); }
EditorSync& editor_sync() { return ui_state().sync; }
std::string& dismissed_draft() { return ui_state().dismissed_draft; }
bool& popup_shown_last_frame() { return ui_state().popup_shown_last_frame; }

int editor_callback(ImGuiInputTextCallbackData* data) {
  EditorSync& s = editor_sync();
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackResize:
      // The toolkit asks for room for BufTextLen characters. Resizing may move the string's
      // storage, so the new address has to be handed back.
      s.draft->resize(static_cast<std::size_t>(data->BufTextLen));
      data->Buf = s.draft->data();
      return 0;
    case ImGuiInputTextFlags_CallbackCharFilter:
      // Enter alone sends; only Shift+Enter breaks the line.
      return data->EventChar == '\n' && !ImGui::GetIO().KeyShift ? 1 : 0;
    case ImGuiInputTextFlags_CallbackAlways:
      if (s.reload) {
        // The field was given the draft's own storage as its buffer, so the text to insert is
        // copied before the old text is deleted.
        const std::string text = *s.draft;
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, text.c_str(), text.c_str() + text.size());
        s.reload = false;
        s.cursor_to_end = true;
      }
      // Runs after the reload so that the cursor goes to the end of the new text. Equal selection
      // ends also clear any selection.
      if (s.cursor_to_end) {
        data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
        s.cursor_to_end = false;
      }
      return 0;
    default:
      return 0;
  }
}

bool any_toolkit_popup_open() {
  return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// The suggestion popup holds the pointer's press on one of its rows.
bool popup_holds_press() {
  ImGuiContext& g = *GImGui;
  // Null until the list has been shown for the first time.
  ImGuiWindow* popup = ImGui::FindWindowByName(SUGGESTION_POPUP);
  return popup && g.ActiveId != 0 && g.ActiveIdWindow == popup;
}

}  // namespace

DraftEditorResult draw_draft_editor(AppState& app, std::string& draft, const ImRect& rect, int rows,
                                    std::string_view hint) {
  DraftEditorResult result;
  ImGuiContext& g = *GImGui;
  EditorSync& s = editor_sync();
  ImGui::PushID("draft");
  // PushID takes an int, so the 64-bit room id goes in as two parts: room 5 gives 5 and 0, room
  // 2147483653 gives 5 and 1. Each room therefore has a field id of its own.
  ImGui::PushID(static_cast<int>(app.current_room & 0x7FFFFFFF));
  ImGui::PushID(static_cast<int>(app.current_room >> 31));
  ImGui::SetCursorScreenPos(rect.Min);
  // A zero or negative size would tell BeginChild to use the remaining space instead.
  const ImVec2 size(std::max(rect.GetWidth(), 1.0f), std::max(rect.GetHeight(), 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  ImGui::BeginChild("draft-scroll", size, false, ImGuiWindowFlags_NoBackground);
  // Must be computed inside the child and under the same id stack as the field, or it would not
  // equal the id that InputTextEx gives itself.
  const ImGuiID id = ImGui::GetID("##draft");
  const bool active_before = g.ActiveId == id;

  // Another room, or the first use: start from its draft as it stands, so that the switch does not
  // count as an outside change.
  if (s.id != id) {
    s = EditorSync{};
    s.id = id;
    s.written = draft;
  }
  s.draft = &draft;
  // An active field works on its own copy of the text and ignores changes to the buffer, so they
  // have to be pushed in by the callback. An inactive one simply shows the draft.
  if (active_before && draft != s.written) s.reload = true;
  // Escape cancels a reply or an edit; the field must not also roll the draft back.
  if (active_before && ImGui::IsKeyPressed(ImGuiKey_Escape, false))
    ImGui::SetKeyOwner(ImGuiKey_Escape, ImGui::GetID("##escape"));

  bool edited = false, active_after = false;
  {
    // The font must be popped inside the child window that pushed it.
    FontScope font(FontFamily::regular, EDITOR_TEXT_SIZE);
    const float line = ImGui::GetTextLineHeight();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, TEXT_BRIGHT);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, TEXT_MUTED);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const std::string hint_text(hint);
    const ImGuiInputTextFlags flags = static_cast<int>(ImGuiInputTextFlags_Multiline) |
                                      ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackCharFilter |
                                      ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_NoHorizontalScroll;
    // At least as high as the visible box, so a click anywhere in it lands on the field; the 4 is
    // the padding of 2 above and below. When the rows need more, the surrounding child scrolls.
    const ImVec2 field(size.x, std::max(line * static_cast<float>(rows) + 4, size.y));
    // The extra byte is the terminator that std::string keeps after its capacity. Longer text goes
    // through the resize callback.
    edited = ImGui::InputTextEx("##draft", hint_text.c_str(), draft.data(), static_cast<int>(draft.capacity()) + 1,
                                field, flags, editor_callback, nullptr);
    // Refers to the item drawn last, so nothing may be drawn between the field and this call.
    active_after = ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) note_test_event("focus", "composer");
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();

  result.changed = edited && draft != s.written;
  // Updated after the comparison and in every frame; a stale copy would make the next pass reload
  // the field over what was typed.
  s.written = draft;
  if (active_before || active_after) result.id = id;
  // Key repeat is off, so holding Enter submits once.
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  // Focus before or after the field ran is enough, so Enter still counts in a frame where the
  // field gains or loses it.
  result.submit = (active_before || active_after) && enter && !ImGui::GetIO().KeyShift;

  if (result.changed && app.now() - app.typing_sent_at >= std::chrono::milliseconds(TYPING_INTERVAL_MS)) {
    // Noted before queueing, so an attempt that is not accepted also waits for the next interval.
    app.typing_sent_at = app.now();
    try_queue_request(app, typing_request(app.current_room));
  }
  return result;
}

float draw_composer(AppState& app, const ImRect& rect, std::string_view placeholder) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* dl = window->DrawList;
  const std::int64_t room = app.current_room;
  const bool dialog_open = !app.dialog_kind.empty();
  // Taken before anything is drawn, so a popup that closes on this frame's Escape still counts as
  // open further down.
  const bool popup_open = any_toolkit_popup_open() || popup_shown_last_frame();

  // [draft entry]
  std::string& draft = app.drafts[room];
  const float top = rect.Min.y;
  const ComposerGeometry geo = composer_geometry(rect.Min.x, rect.Max.x, rect.Max.y, draft);
  const float x0 = geo.x0, x1 = geo.x1, y0 = geo.y0, cy = geo.cy;
  (void)top;

  // [box]
  dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + geo.height), theme_color(ThemeRole::surface), BOX_ROUNDING);

  // [editor]
  const ImRect editor(ImVec2(x0 + 48, y0 + 15), ImVec2(x0 + 48 + geo.editor_width, y0 + geo.height - 11));
  const DraftEditorResult ed = draw_draft_editor(app, draft, editor, geo.rows, editor_hint(placeholder, geo.narrow));

  // [suggestions]
  bool popup_shown = false;
  // Pressing a suggestion takes the focus from the field; without the second test the list would
  // vanish before the button is released and the pick would be lost. An empty dismissed draft
  // means nothing was dismissed, so it must not match an empty draft.
  if ((ed.id != 0 || popup_holds_press()) && !dialog_open && !(draft == dismissed_draft() && !draft.empty())) {
    SuggestionInputs in;
    in.server_state = &app.server_state;
    in.current_space = app.current_space;
    in.current_room = room;
    in.mention_everyone = has_space_permission(app, PERM_MENTION_EVERYONE);
    const std::vector<Suggestion> suggestions = composer_suggestions(draft, in);
    if (!suggestions.empty()) {
      std::vector<SuggestionEntry> entries;
      for (const auto& s : suggestions) entries.push_back({s.insert, s.label});
      std::optional<std::string> picked;
      show_input_frame(SUGGESTION_POPUP, ImVec2(x0, y0 - 5), ImVec2(0, 1), entries, picked, geo.width);
      popup_shown = true;
      if (picked) {
        // The field has already run in this frame, so it shows the new text from the next one.
        draft = apply_suggestion(draft, *picked);
        // The click took the keyboard from the field: give it back, with the
        // cursor after the inserted name.
        GImGui->NavNextActivateId = editor_sync().id;
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        editor_sync().cursor_to_end = true;
      }
    }
  }
  // Any difference forgets the dismissal. After Escape on "@an", typing "@ann" and deleting the
  // last letter offers the list again.
  if (draft != dismissed_draft()) dismissed_draft().clear();

  // [attach]
  const bool can_attach = has_room_permission(app, room, PERM_ATTACH);
  auto button_rect = [&](float x) {
    return ImRect(ImVec2(x, cy - BUTTON_SIZE / 2), ImVec2(x + BUTTON_SIZE, cy + BUTTON_SIZE / 2));
  };
  if (can_attach && icon_button(button_rect(x0 + 7), "circle-plus", ATTACH_TOOLTIP, TEXT_MUTED))
    pick_attachments_from_dialog(app);

  // [clipboard image]
  const ImGuiIO& io = ImGui::GetIO();
  if (app.is_online && !dialog_open && can_attach && io.KeyCtrl && io.KeyShift &&
      ImGui::IsKeyPressed(ImGuiKey_V, false))
    paste_clipboard_image(app, app.controls.desktop->clipboard_image());

  // [voice message, poll, emoji]
  const std::int64_t reply = composer_reply_id(app.thread_root, app.reply_target);
  // The left edges at 158, 122 and 86 from the right are 36 apart, a 34 px button and a 2 px gap.
  // In a narrow box the first two are hidden and the emoji button keeps its place.
  if (!geo.narrow && can_attach && icon_button(button_rect(x1 - 158), "mic", "Голосовое сообщение", TEXT_MUTED))
    open_dialog(app, "record", Json{{"room", room}, {"reply", reply}});
  if (!geo.narrow && has_room_permission(app, room, PERM_POLLS) &&
      icon_button(button_rect(x1 - 122), "chart-no-axes-column", "Создать опрос", TEXT_MUTED))
    open_dialog(app, "poll", Json::object());
  if (icon_button(button_rect(x1 - 86), "smile", "Эмодзи", TEXT_MUTED)) open_dialog(app, "emoji", Json::object());

  // [send button and sending]
  const ImRect send(ImVec2(x1 - 45, cy - 18), ImVec2(x1 - 9, cy + 18));
  const ImGuiID send_id = window->GetID("##send");
  bool clicked = false;
  // False when the button is clipped away: it is then neither drawn nor clickable, but Enter still
  // sends.
  if (ImGui::ItemAdd(send, send_id)) {
    bool hovered = false, held = false;
    clicked = ImGui::ButtonBehavior(send, send_id, &hovered, &held);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Affects only the look; whether the text may be sent is decided by check_draft below.
    const bool filled = draft_is_filled(draft);
    if (filled)
      dl->AddRectFilled(send.Min, send.Max, hovered ? SEND_BUTTON_HOVER : theme_accent_strong_color(), SEND_ROUNDING);
    paint_icon(dl, send.GetCenter().x, send.GetCenter().y, "send", 18, filled ? TEXT_BRIGHT : COLOR_INACTIVE);
  }
  // While offline, Enter and the button do nothing and the draft stays.
  if ((ed.submit || clicked) && app.is_online) {
    switch (check_draft(draft)) {
      case DraftCheck::too_long:
        set_notice(app, NOTICE_MESSAGE_TOO_LONG);
        break;
      case DraftCheck::blank:
        break;
      case DraftCheck::send:
        // The draft is cleared only once the request is on its way, so a full
        // queue loses nothing the user typed.
        if (send_request(app, composer_request(room, draft, reply, app.edit_id))) {
          // The reply and edit marks are reset together with the text, or the next message would
          // be sent as the same reply or edit.
          app.drafts[room].clear();
          app.edit_id = 0;
          app.reply_target = nullptr;
          if (app.thread_root == 0 && !app.list_kind.empty()) open_room(app, app.current_room);
        }
        break;
    }
  }

  // [typing line]
  if (!app.typing_seen.empty()) {
    // Names one person even when several are typing: the one with the first key in the container.
    const std::int64_t who = app.typing_seen.begin()->first;
    const std::string text = json_text(space_profile(app, who, app.current_space), "name") + " печатает…";
    const ImVec2 ts = measure_text(FontFamily::regular, 12, text);
    draw_text(dl, FontFamily::regular, 12, ImVec2(x0 + 12, rect.Max.y - 13 - ts.y / 2), TEXT_MUTED, text);
  }

  // [reply or edit bar]
  float composer_top = y0;
  if (!app.reply_target.is_null() || app.edit_id != 0) {
    // The bar is 36 px high with a 3 px gap below it: for y0 = 500 it spans 461 to 497, and 461 is
    // returned as the top edge.
    composer_top = y0 - 39;
    dl->AddRectFilled(ImVec2(x0, y0 - 39), ImVec2(x1, y0 - 3), theme_color(ThemeRole::selected), 8);
    const std::string text = reply_bar_text(app.reply_target, app.edit_id);
    const ImVec2 ts = measure_text(FontFamily::regular, 13, text);
    draw_text(dl, FontFamily::regular, 13, ImVec2(x0 + 12, y0 - 21 - ts.y / 2), theme_accent_color(), text);
    const bool cancel_click =
        icon_button(ImRect(ImVec2(x1 - 35, y0 - 37), ImVec2(x1 - 4, y0 - 6)), "x", "Отмена", TEXT_MUTED);
    // Escape that closes a dialog or a popup is theirs; it leaves the edit alone.
    const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !dialog_open && !popup_open && !popup_shown;
    if (cancel_click || escape) {
      app.reply_target = nullptr;
      if (app.edit_id != 0) {
        // Cancelling an edit discards its text, while cancelling a reply keeps what was typed.
        // `draft` refers to the erased string from here on, so the code below looks the entry up
        // by room again.
        app.drafts.erase(room);
        app.edit_id = 0;
      }
    }
  }
  if ((popup_shown || popup_shown_last_frame()) && ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !dialog_open)
    dismissed_draft() = app.drafts[room];
  // Has to stay last, because the Escape tests above need the previous frame's value.
  popup_shown_last_frame() = popup_shown;
  return composer_top;
}
