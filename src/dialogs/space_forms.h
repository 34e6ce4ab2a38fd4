// The three short forms: create or join a space ("new"), ask someone for
// friendship by login ("friend") and publish a poll in the open room
// ("poll"). Each queues one request and closes; the service checks what the
// user typed and answers a refusal with an error notice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AppState;
struct DialogFrame;

// The login as the friend request sends it: white space trimmed at both
// ends, then every leading "@" removed.
std::string friend_login(std::string_view typed);

void draw_new_space_dialog(AppState& app, const DialogFrame& frame);
void draw_friend_dialog(AppState& app, const DialogFrame& frame);
void draw_poll_dialog(AppState& app, const DialogFrame& frame);
