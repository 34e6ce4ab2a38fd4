// Group conversations: "group" creates one from 2 to 9 friends with a name,
// "group_manage" shows the members of the current group, lets its owner
// rename it and add friends, and lets anybody leave. One body draws both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

inline constexpr std::size_t GROUP_MAX_MEMBERS = 10;
inline constexpr std::size_t GROUP_MIN_FRIENDS = 2;
inline constexpr std::size_t GROUP_MAX_FRIENDS = 9;

// The other party of every accepted friendship, in order, leaving out the
// people in `members`.
std::vector<std::int64_t> group_friend_ids(const nlohmann::json& contacts, std::int64_t own_uid,
                                           const std::vector<std::int64_t>& members);
// Ticking adds `id` at the end; unticking removes every copy of it.
void set_group_selection(std::vector<std::int64_t>& selection, std::int64_t id, bool ticked);
// "Создать беседу" is offered for 2 to 9 friends and a name that is not blank.
bool can_create_group(const std::vector<std::int64_t>& selection, const std::string& name);

// One member's row of "group_manage" (avatar, name, crown, removal), drawn by
// the conversation screens: (width, user, their look, owner, may remove).
using GroupMemberRow = std::function<void(AppState&, float, std::int64_t, const nlohmann::json&, std::int64_t, bool)>;

void draw_group_dialog(AppState& app, const DialogFrame& frame, bool creating, const GroupMemberRow& member_row);
