// The message filter of the current space ("automod": unwanted phrases, the
// link and repetition checks, a mention limit) and the space's audit log
// ("audit": the service's list of administrative actions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

// The phrase field takes at most this many characters.
inline constexpr std::size_t FILTER_TERMS_CHARS = 1960;
inline constexpr std::int64_t FILTER_MENTIONS_MAX = 40;

// The label of an action code of the log; an unknown code is shown as it is.
std::string audit_action_label(std::string_view code);
// The second line of a log entry: its local time and who acted.
std::string audit_entry_byline(const nlohmann::json& entry);
// The first FILTER_TERMS_CHARS characters of the typed phrases.
std::string_view limit_filter_terms(std::string_view terms);

void draw_automod_dialog(AppState& app, const DialogFrame& frame);
void draw_audit_dialog(AppState& app, const DialogFrame& frame);
