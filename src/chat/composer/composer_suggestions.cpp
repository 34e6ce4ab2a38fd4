/*
 * Finds the word that ends the draft and lists completions for it, choosing people or bot commands
 * by its first character. Listing and applying locate that word with the same scan, so the text
 * replaced is the text that was matched. Candidates come from the server state's JSON, in its
 * order.
 */
#include "chat/composer/composer_suggestions.h"

#include <algorithm>

#include "base/text_case.h"
#include "chat/messages/rich_text.h"
#include "base/json_access.h"
#include "base/utf8.h"

namespace {

// An empty prefix matches any text, so a lone "@" already lists people.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Where the final word begins, or the draft's size when there is none.
std::size_t trailing_word_start(std::string_view draft) {
  std::size_t start = 0;
  // Starting as if after a space makes a first letter open a word, and makes an empty draft return
  // its size, 0.
  bool last_was_space = true;
  for (std::size_t i = 0; i < draft.size();) {
    const Utf8Char c = utf8_decode(draft, i);
    const bool space = rich::is_white_space(c.code);
    // Each step from white space to text moves the start: "hi @an" gives 0, then 3, and 3 is
    // returned; "hi " returns its size, also 3.
    if (!space && last_was_space) start = i;
    last_was_space = space;
    i += c.length;
  }
  return last_was_space ? draft.size() : start;
}

bool is_member_of(const nlohmann::json& members, std::int64_t space, std::int64_t person) {
  for (const auto& m : members)
    if (json_i64(m, "gid") == space && json_i64(m, "uid") == person) return true;
  return false;
}

void add_mentions(std::string_view query_raw, const SuggestionInputs& in, std::vector<Suggestion>& out) {
  const std::string query = utf8_lower(query_raw);
  if (in.mention_everyone) {
    // These come before people and use up places in the limit: "@e" offers "@everyone", "@he"
    // offers "@here".
    if (starts_with("everyone", query)) out.push_back({"@everyone", "Все участники"});
    if (starts_with("here", query)) out.push_back({"@here", "В сети"});
  }
  const nlohmann::json& people = json_at(*in.server_state, "people");
  const nlohmann::json& members = json_at(*in.server_state, "members");
  // With no member list, or an empty one, people are not filtered by space.
  const bool membership_required = members.is_array() && !members.empty();
  if (!people.is_array()) return;
  for (const auto& person : people) {
    if (out.size() >= MAX_SUGGESTIONS) break;
    const std::string_view login = json_str(person, "login");
    const bool matches = starts_with(login, query) || starts_with(utf8_lower(json_str(person, "name")), query);
    if (!matches) continue;
    // Comes after the text match because it walks the member list for each person who gets this
    // far.
    if (membership_required && !is_member_of(members, in.current_space, json_i64(person, "id"))) continue;
    out.push_back({"@" + std::string(login), json_text(person, "name")});
  }
}

void add_commands(std::string_view word, const SuggestionInputs& in, std::vector<Suggestion>& out) {
  const nlohmann::json& commands = json_at(*in.server_state, "commands");
  if (!commands.is_array()) return;
  for (const auto& command : commands) {
    if (out.size() >= MAX_SUGGESTIONS) break;
    if (json_i64(command, "rid") != in.current_room) continue;
    const std::string_view text = json_str(command, "command");
    // The word still has its "/", so the stored command must begin with one to match; case counts.
    if (starts_with(text, word)) out.push_back({std::string(text), json_text(command, "name")});
  }
}

}  // namespace

// The view points into the draft's own storage and must not outlive it.
std::string_view trailing_word(std::string_view draft) { return draft.substr(trailing_word_start(draft)); }

std::vector<Suggestion> composer_suggestions(std::string_view draft, const SuggestionInputs& in) {
  std::vector<Suggestion> out;
  // Stands in for a null state so the helpers can dereference the pointer; static, so it outlives
  // the call.
  static const nlohmann::json no_state;
  SuggestionInputs inputs = in;
  if (!inputs.server_state) inputs.server_state = &no_state;
  const std::size_t start = trailing_word_start(draft);
  const std::string_view word = draft.substr(start);
  // Also guards front() below, which needs a character.
  if (word.empty()) return out;
  // A mention may end any draft, but a command must begin at byte 0: "hi /x" and " /x" both give
  // nothing.
  if (word.front() == '@') add_mentions(word.substr(1), inputs, out);
  else if (word.front() == '/' && start == 0) add_commands(word, inputs, out);
  if (out.size() > MAX_SUGGESTIONS) out.resize(MAX_SUGGESTIONS);
  return out;
}

// "hi @an" with "@anna" becomes "hi @anna ". The added space ends the word, so the new draft
// yields no suggestions until more is typed.
std::string apply_suggestion(std::string_view draft, std::string_view insert) {
  std::string out(draft.substr(0, trailing_word_start(draft)));
  out += insert;
  out += ' ';
  return out;
}
