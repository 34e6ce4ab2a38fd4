// Handing the current space to another member ("transfer"): the owner types
// the new owner's login, and the transfer goes out only after one more
// confirmation.
#pragma once

#include <cstdint>
#include <string_view>

struct AppState;
struct DialogFrame;

inline constexpr const char* TRANSFER_QUESTION =
    "Подтвердите передачу прав владельца. Отменить это самостоятельно вы не сможете.";

// Whether the typed text hands the space to `target`: someone known other
// than oneself, whose login is not empty and matches the text byte for byte
// once the text's surrounding white space is gone.
bool transfer_allowed(std::string_view typed, std::string_view login, std::int64_t target, std::int64_t own_uid);

void draw_transfer_dialog(AppState& app, const DialogFrame& frame);
