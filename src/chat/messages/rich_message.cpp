// The renderer runs for every visible message in every frame: the whole-body
// tests and the emote lookup are made from the message each time; the styled
// runs and their layout are kept per body and width in the record.
#include "chat/messages/rich_message.h"

#include <algorithm>

#include "state/actions.h"
#include "state/app_state.h"
#include "chat/messages/attachment.h"
#include "chat/messages/bot_card.h"
#include "chat/messages/message_elements.h"
#include "chat/messages/poll.h"
#include "chat/messages/rich_layout.h"
#include "chat/messages/rich_text.h"
#include "imgui.h"
#include "platform/open_url.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

namespace {

constexpr float COLUMN_MARGIN = 86.0f;  // avatar column and row padding
constexpr float MIN_COLUMN_WIDTH = 50.0f;
// Vertical spacing between items in the column. render_rich_message pushes it as a style value and
// the code block frame subtracts it from its bottom padding, so both uses must share this
// constant.
constexpr float ITEM_GAP = 3.0f;
constexpr float MESSAGE_EMOTE_SIZE = 52.0f;
constexpr float LARGE_EMOTE_SIZE = 144.0f;
constexpr float SPACE_EMOTE_SIZE = 52.0f;
constexpr float LARGE_EMOJI_SIZE = 30.0f;
constexpr float FALLBACK_TEXT_SIZE = 14.0f;
constexpr float EDITED_TEXT_SIZE = 11.0f;
constexpr const char* SHOW_SPOILER = "Показать спойлер";
constexpr const char* HIDE_SPOILER = "Скрыть спойлер";

// One FNV-1a pass: XOR a byte in, then multiply by the 64-bit prime, wrapping on overflow. The
// hash is carried in and out, so successive calls act as one pass over the joined bytes and their
// order matters.
void fnv_mix(std::uint64_t& hash, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
}

// The cursor position is read before Dummy, which moves the cursor on. Dummy reserves the space
// even when the label is scrolled out of view, so the column keeps its height while the drawing is
// skipped.
void plain_label(FontFamily family, float size, ImU32 color, std::string_view text) {
  const ImVec2 extent = measure_text(family, size, text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(extent);
  if (ImGui::IsItemVisible()) draw_text(ImGui::GetWindowDrawList(), family, size, at, color, text);
}

// A one-line link: accent text, underlined while hovered, pointing hand.
bool link_label(const char* id, std::string_view text, float size, float max_width) {
  std::vector<rich::Run> runs(1);
  runs[0].text = std::string(text);
  runs[0].style.size = size;
  runs[0].style.ink = rich::Ink::accent;
  const rich::LabelResponse response = rich::styled_label(ImGui::GetID(id), runs, max_width, true);
  if (response.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // These calls describe the last item submitted, so nothing may add an item between
    // styled_label and here.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y - 1), ImVec2(b.x, b.y - 1), theme_accent_color(), 1.0f);
  }
  return response.clicked;
}

void image(const Texture& texture, float size, const char* hover) {
  ImGui::Image(texture.imgui_id(), ImVec2(size, size));
  // The text goes through %s because callers pass message text, where a percent sign would
  // otherwise be read as a format.
  if (hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
}

rich::BodyLayouts& body_layouts(const AppState& app) {
  if (!app.body_layouts) app.body_layouts = std::make_shared<rich::BodyLayouts>();
  return *std::static_pointer_cast<rich::BodyLayouts>(app.body_layouts);
}

// The reveal flag is part of the layout request, so the hidden and revealed forms of a body are
// separate layouts. A click flips the flag after this frame's text is painted, and the next frame
// asks for the other form. Bodies without a spoiler skip the hashing and report no clicks.
void draw_line_form(AppState& app, const nlohmann::json& message, std::string_view body, float width) {
  const bool has_spoiler = rich::contains_spoiler(body);
  const std::uint64_t key = has_spoiler ? spoiler_key(message, body) : 0;
  const bool revealed = has_spoiler && spoilers_revealed(app, key);
  const rich::BodyLayouts::Entry& laid_out = body_layouts(app).get(body, revealed, width, ImGui::GetFrameCount());
  const rich::LabelResponse response =
      rich::styled_label(ImGui::GetID("body"), laid_out.runs, laid_out.layout, has_spoiler);
  if (!has_spoiler) return;
  if (response.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", revealed ? HIDE_SPOILER : SHOW_SPOILER);
  }
  if (response.clicked) flip_spoilers(app, key);
}

// Gathers what choose_body_form needs, then draws the one form it returns. An emote named by the
// message itself takes priority: the space's emotes are searched only when that name is empty. If
// a matching space emote has no texture, a body such as ":cat:" is drawn as ordinary text.
void draw_body(AppState& app, const nlohmann::json& message, std::string_view body, float width) {
  const std::string emote(json_str(message, "emote"));
  std::optional<Texture> emote_image;
  if (!emote.empty()) emote_image = emote_texture(app, emote);
  std::optional<Texture> space_image;
  if (emote.empty()) {
    if (const nlohmann::json* found = find_space_emote(json_at(app.server_state, "emotes"), app.current_space, body)) {
      space_image = emote_texture(app, std::string(json_str(*found, "image")));
    }
  }
  rich::BodyFormInputs in;
  in.body = body;
  in.emote = emote;
  in.emote_texture_ready = emote_image.has_value();
  in.space_emote_ready = space_image.has_value();
  // A string_view need not end in a zero byte, while the tooltip takes a C string.
  const std::string body_text(body);
  switch (rich::choose_body_form(in)) {
    case rich::BodyForm::none:
      return;
    case rich::BodyForm::message_emote:
      // message_emote is returned only when the texture is present, so the optional can be
      // dereferenced. The space_emote case relies on the same rule.
      image(*emote_image, json_i64(message, "large") == 1 ? LARGE_EMOTE_SIZE : MESSAGE_EMOTE_SIZE, body_text.c_str());
      return;
    case rich::BodyForm::emote_fallback:
      plain_label(FontFamily::regular, FALLBACK_TEXT_SIZE, TEXT_MUTED, body);
      return;
    case rich::BodyForm::space_emote:
      image(*space_image, SPACE_EMOTE_SIZE, nullptr);
      return;
    case rich::BodyForm::link:
      if (link_label("link", body, rich::RunStyle{}.size, width)) open_url(body);
      return;
    case rich::BodyForm::code_block: {
      // A frame in the background colour around the block, 10 px inside.
      ImDrawList* draw = ImGui::GetWindowDrawList();
      ImDrawListSplitter layers;
      // The frame must lie behind the code, but its size is known only once the code is drawn. The
      // code therefore goes to channel 1 first and the rectangle to channel 0 later; Merge puts
      // channel 0 underneath.
      layers.Split(draw, 2);
      layers.SetCurrentChannel(draw, 1);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      ImGui::BeginGroup();
      add_space(10.0f);
      ImGui::Indent(10.0f);
      // The wrap position is a window-relative x, taken after the indent. Twenty pixels come off
      // for the two side insets, so a 300 px column gives the code 280.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 20.0f, 10.0f));
      draw_code_block(body);
      ImGui::PopTextWrapPos();
      ImGui::Unindent(10.0f);
      // The item spacing already leaves ITEM_GAP after the code, so only the remaining 7 px are
      // added.
      add_space(10.0f - ITEM_GAP);
      ImGui::EndGroup();
      const ImVec2 end(std::max(ImGui::GetItemRectMax().x + 10.0f, start.x + 20.0f), ImGui::GetItemRectMax().y);
      layers.SetCurrentChannel(draw, 0);
      draw->AddRectFilled(start, end, theme_background_color(), 6.0f);
      layers.Merge(draw);
      return;
    }
    case rich::BodyForm::large_emoji:
      plain_label(FontFamily::regular, LARGE_EMOJI_SIZE, TEXT_NORMAL, body);
      return;
    case rich::BodyForm::lines:
      draw_line_form(app, message, body, width);
      return;
  }
}

}  // namespace

// [SECTION] derivations

std::vector<ReactionGroup> group_reactions(const nlohmann::json& reactions, std::int64_t own_uid) {
  std::vector<ReactionGroup> groups;
  if (!reactions.is_array()) return groups;
  // The linear search keeps groups in first-seen order. Entries A, B, A from users 1, 2, 3 with
  // own_uid 3 give A with count 2 and mine set, then B with count 1. An own_uid of 0 marks no
  // group.
  for (const nlohmann::json& entry : reactions) {
    const std::string_view emoji = json_str(entry, "emoji");
    auto it = std::find_if(groups.begin(), groups.end(), [&](const ReactionGroup& g) { return g.emoji == emoji; });
    if (it == groups.end()) {
      groups.push_back(ReactionGroup{std::string(emoji), 0, false});
      it = groups.end() - 1;
    }
    ++it->count;
    if (own_uid != 0 && json_i64(entry, "uid") == own_uid) it->mine = true;
  }
  return groups;
}

// In a forum room a message that is not a reply opens a topic and gets the link even with no
// replies; elsewhere at least one reply is needed. An open thread suppresses the link. Three
// replies read "Обсудить тему · 3" on a topic and "Ответы · 3" otherwise.
std::optional<std::string> thread_link_text(const nlohmann::json& message, bool room_is_forum,
                                            std::int64_t open_thread_root) {
  const bool opens_topic = room_is_forum && json_i64(message, "reply") == 0;
  const std::int64_t replies = json_i64(message, "replies");
  if (!(replies > 0 || opens_topic) || open_thread_root != 0) return std::nullopt;
  return std::string(opens_topic ? "Обсудить тему" : "Ответы") + " · " + std::to_string(replies);
}

const nlohmann::json* find_space_emote(const nlohmann::json& emotes, std::int64_t space, std::string_view body) {
  // Two bytes are the minimum so that a lone ":" cannot serve as both the opening and the closing
  // colon.
  if (!emotes.is_array() || body.size() < 2 || body.front() != ':' || body.back() != ':') return nullptr;
  const std::string_view name = body.substr(1, body.size() - 2);
  for (const nlohmann::json& emote : emotes) {
    // The result points into `emotes`, so it is good only while that array stays unchanged.
    if (json_i64(emote, "gid") == space && json_str(emote, "name") == name) return &emote;
  }
  return nullptr;
}

// The two fixed-size ids are mixed before the body, so the variable-length part comes last and the
// fields cannot run into each other. The ids are hashed in the machine's own byte order, so keys
// may differ between platforms.
std::uint64_t spoiler_key(const nlohmann::json& message, std::string_view body) {
  std::uint64_t hash = 14695981039346656037ull;
  const std::int64_t id = json_i64(message, "id"), rid = json_i64(message, "rid");
  fnv_mix(hash, &id, sizeof id);
  fnv_mix(hash, &rid, sizeof rid);
  fnv_mix(hash, body.data(), body.size());
  return hash;
}

bool spoilers_revealed(const AppState& app, std::uint64_t key) { return app.revealed_spoilers.contains(key); }

void flip_spoilers(AppState& app, std::uint64_t key) {
  auto& keys = app.revealed_spoilers;
  // erase returns the number of keys removed: one means the spoilers were revealed and are now
  // hidden, zero means they were hidden and the key must be added.
  if (!keys.erase(key)) keys.insert(key);
}

// [SECTION] drawing

void render_rich_message(AppState& app, const MessageRowInputs& row) {
  const nlohmann::json& message = *row.message;
  // A 600 px row leaves 514 px for content; a row under 136 px gets the 50 px minimum.
  const float width = std::max(row.row_width - COLUMN_MARGIN, MIN_COLUMN_WIDTH);
  // The ids below, such as "body" and "thread", are the same for every message and this scope adds
  // no message id, so the caller must have pushed one for the row. An early return would skip the
  // matching pops at the end.
  ImGui::PushID("rich");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, ITEM_GAP));
  ImGui::BeginGroup();

  if (!row.grouped) {
    add_space(3.0f);
    draw_message_header(app, row);
  }
  if (json_i64(message, "reply") > 0) draw_reply_quote(message, width);

  const std::string_view body = json_str(message, "body");
  if (!body.empty()) draw_body(app, message, body, width);

  if (row.is_bot && json_at(message, "card").is_object()) draw_card_frame(app, message, width);
  if (json_at(message, "choices").is_array()) draw_poll(app, message, width);

  const nlohmann::json& room = find_by_id(app.server_state, "rooms", app.current_room);
  if (auto text = thread_link_text(message, json_i64(room, "forum") == 1, app.thread_root)) {
    if (link_label("thread", *text, 13.0f, width)) {
      send_request(app, thread_request(app.current_room, row.message_id));
    }
  }
  if (json_i64(message, "edited") == 1) plain_label(FontFamily::regular, EDITED_TEXT_SIZE, TEXT_FAINT, "изменено");
  if (!json_str(message, "file").empty()) draw_attachment(app, message);

  const std::vector<ReactionGroup> groups = group_reactions(json_at(message, "reactions"), app.own_uid);
  if (!groups.empty()) {
    add_space(2.0f);
    draw_reaction_chips(app, groups, row.message_id, width);
  }
  if (!row.grouped) add_space(4.0f);

  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ImGui::PopID();
}
