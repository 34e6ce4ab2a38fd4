/*
 * Turns a message's "choices" and "votes" into per-choice results and draws them as clickable bars
 * with a footer. poll_results does the counting without drawing, and draw_poll calls it afresh on
 * each draw, so no tally is kept between draws. A click only queues a vote request; the bars
 * change once the message's own votes do.
 */
#include "chat/messages/poll.h"

#include <algorithm>
#include <cmath>

#include "base/json_access.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "imgui.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"
#include "net/protocol.h"

// [SECTION] results

PollResults poll_results(const nlohmann::json& message, std::int64_t own_uid) {
  // Choices are filled first because votes refer to them by position. With three choices and votes
  // for 0, 0, 2 and 7, the total is 4 and the shares are 0.5, 0 and 0.25; the vote for 7 belongs
  // to no choice but still lowers the shares.
  PollResults results;
  results.closed = json_bool_or(message, "closed", false);
  const nlohmann::json& choices = json_at(message, "choices");
  const nlohmann::json& votes = json_at(message, "votes");
  if (choices.is_array()) {
    results.choices.reserve(choices.size());
    for (const nlohmann::json& choice : choices) {
      PollChoice entry;
      // A choice that is not text still takes its slot; dropping it would shift the later choices
      // away from their vote indexes.
      if (choice.is_string()) entry.text = choice.get<std::string>();
      results.choices.push_back(std::move(entry));
    }
  }
  if (votes.is_array()) {
    results.total = votes.size();
    for (const nlohmann::json& vote : votes) {
      const std::optional<std::int64_t> index = json_as_i64(json_at(vote, "choice"));
      // The negative test must precede the unsigned cast, which would turn -1 into a huge number.
      if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= results.choices.size()) continue;
      PollChoice& choice = results.choices[static_cast<std::size_t>(*index)];
      const std::int64_t uid = json_i64(vote, "uid");
      choice.voters.push_back(uid);
      // Without the zero test, a vote whose uid reads as 0 would be marked as the user's when
      // own_uid is 0.
      if (uid == own_uid && own_uid != 0) choice.mine = true;
    }
  }
  // At least 1, so a poll without votes gets shares of 0 instead of dividing 0 by 0.
  const double total = static_cast<double>(std::max<std::size_t>(results.total, 1));
  for (PollChoice& choice : results.choices) choice.share = static_cast<double>(choice.voters.size()) / total;
  return results;
}

// Each share is rounded by itself, halves away from zero: 0.125 gives "13%", and three equal
// shares give "33%" each, which add up to 99.
std::string poll_percent_text(double share) {
  return std::to_string(static_cast<long long>(std::lround(share * 100.0))) + "%";
}

std::string poll_footer_text(const PollResults& results) {
  return std::string(results.closed ? "Опрос завершён" : "Открытое голосование") + " · Голосов " +
         std::to_string(results.total);
}

nlohmann::json poll_vote_request(std::int64_t room, const nlohmann::json& message, std::size_t index) {
  return vote_request(room, json_i64(message, "id"), static_cast<std::int64_t>(index));
}

// [SECTION] drawing

namespace {
constexpr float POLL_MAX_WIDTH = 460.0f;
constexpr float POLL_ROW_HEIGHT = 37.0f;
constexpr float POLL_ROUNDING = 8.0f;
constexpr float CHOICE_TEXT_SIZE = 14.0f;
constexpr float PERCENT_SIZE = 13.0f;
constexpr float FOOTER_SIZE = 12.0f;

std::string voter_names(AppState& app, const std::vector<std::int64_t>& voters) {
  std::string names;
  for (std::size_t i = 0; i < voters.size(); ++i) {
    if (i) names += ", ";
    names += json_str(space_profile(app, voters[i], app.current_space), "name");
  }
  return names;
}
}  // namespace

void draw_poll(AppState& app, const nlohmann::json& message, float available_width) {
  const PollResults results = poll_results(message, app.own_uid);
  const float width = std::min(available_width, POLL_MAX_WIDTH);
  ImGui::PushID("poll");
  for (std::size_t i = 0; i < results.choices.size(); ++i) {
    const PollChoice& choice = results.choices[i];
    // The index keeps the rows' ids apart, since each button has the same name, "choice".
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // ImGui does not accept an invisible button of zero width, hence the minimum of 1.
    const bool clicked = ImGui::InvisibleButton("choice", ImVec2(std::max(width, 1.0f), POLL_ROW_HEIGHT));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 b(a.x + width, a.y + POLL_ROW_HEIGHT);
    const float cy = (a.y + b.y) * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(a, b, theme_color(hovered ? ThemeRole::separator : ThemeRole::surface), POLL_ROUNDING);
    // A share is at most 1, since a vote record adds one voter at most, so the bar stays inside
    // the row: 0.25 of a 460 px row fills 115 px.
    if (choice.share > 0) {
      draw->AddRectFilled(a, ImVec2(a.x + width * static_cast<float>(choice.share), b.y),
                          theme_color(ThemeRole::selected), POLL_ROUNDING);
    }
    paint_icon(draw, a.x + 20.0f, cy, choice.mine ? "circle-check" : "circle", 17.0f,
               choice.mine ? theme_accent_color() : TEXT_MUTED);
    // Allows 8 px per character after keeping 110 px for the icon, the percentage and gaps: 460 px
    // gives floor(43.75) = 43 characters. The minimum of 6 is applied before the cast, so a narrow
    // row's negative result never reaches the unsigned type.
    const std::size_t max_chars = static_cast<std::size_t>(std::max(std::floor((width - 110.0f) / 8.0f), 6.0f));
    const std::string shown = ellipsize(choice.text, max_chars);
    const FontFamily family = choice.mine ? FontFamily::bold : FontFamily::regular;
    const ImVec2 text_size = measure_text(family, CHOICE_TEXT_SIZE, shown);
    draw_text(draw, family, CHOICE_TEXT_SIZE, ImVec2(a.x + 40.0f, cy - text_size.y * 0.5f), TEXT_BRIGHT, shown);
    const std::string percent = poll_percent_text(choice.share);
    const ImVec2 percent_size = measure_text(FontFamily::bold, PERCENT_SIZE, percent);
    draw_text(draw, FontFamily::bold, PERCENT_SIZE, ImVec2(b.x - 54.0f, cy - percent_size.y * 0.5f), TEXT_MUTED,
              percent);
    if (hovered) {
      // Shows the choice in full, as the row may have shortened it. The names are looked up only
      // for the hovered row.
      const std::string hover = choice.text + "\n" + voter_names(app, choice.voters);
      // The text goes through "%s" because a choice or name may contain percent signs, which would
      // be read as format codes.
      ImGui::SetTooltip("%s", hover.c_str());
    }
    // A closed poll keeps its hover colour and tooltip; only the vote is held back.
    if (clicked && !results.closed) send_request(app, poll_vote_request(app.current_room, message, i));
    ImGui::PopID();
  }
  const std::string footer = poll_footer_text(results);
  // Read before Dummy moves the cursor on. Dummy reserves the footer's space, which drawing
  // through the draw list does not.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = measure_text(FontFamily::regular, FOOTER_SIZE, footer);
  ImGui::Dummy(size);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, FOOTER_SIZE, at, TEXT_MUTED, footer);
  ImGui::PopID();
}
