// Polls under a message: the choices with their results, and the vote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;

struct PollChoice {
  std::string text;                  // "" for a choice that is not text
  std::vector<std::int64_t> voters;  // in the order of "votes"
  double share = 0;                  // of all votes, 0..1
  bool mine = false;                 // the own user voted for it
};

struct PollResults {
  std::vector<PollChoice> choices;
  std::size_t total = 0;  // every vote record counts, also one for no listed choice
  bool closed = false;
};

PollResults poll_results(const nlohmann::json& message, std::int64_t own_uid);

// "33%": the share as a whole percentage.
std::string poll_percent_text(double share);
// "Открытое голосование · Голосов 4" or "Опрос завершён · Голосов 4".
std::string poll_footer_text(const PollResults& results);
// The request a click on choice `index` queues; the message's "id" goes back as it came.
nlohmann::json poll_vote_request(std::int64_t room, const nlohmann::json& message, std::size_t index);

// Draws the choices, the results and the footer under the message body;
// `available_width` is the message column's.
void draw_poll(AppState& app, const nlohmann::json& message, float available_width);
