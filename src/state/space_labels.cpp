/*
 * Builds display names for spaces and people by looking profiles up in the app state, keeping the
 * order of the input.
 */
#include "state/space_labels.h"

#include "base/json_access.h"
#include "state/actions.h"

std::vector<std::pair<std::int64_t, std::string>> chat_labels(const AppState& app, const Json& spaces) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  if (!spaces.is_array()) return out;
  for (const Json& space : spaces) {
    const std::int64_t other = json_i64(space, "other");
    // An `other` of 1 or more marks a direct conversation, labelled from that person's profile in
    // space 0; 0 or below falls back to the space's own name.
    std::string text = other >= 1 ? "@" + json_text(space_profile(app, other, 0), "name") : json_text(space, "name");
    out.emplace_back(json_i64(space, "id"), std::move(text));
  }
  return out;
}

std::vector<std::string> names_of_ids(const AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (std::int64_t id : ids) out.push_back(json_text(space_profile(app, id, app.current_space), "name"));
  return out;
}
