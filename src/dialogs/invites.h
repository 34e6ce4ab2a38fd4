// The invitations of the current space ("invite"): the permanent code with
// copy and replace, a form that creates a temporary link (lifetime, number
// of joins, a role for the owner to hand out), and the active links.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

struct InviteLifetime {
  const char* label;
  std::int64_t seconds;
};
inline constexpr std::array<InviteLifetime, 5> INVITE_LIFETIMES = {
    {{"10 мин", 600}, {"1 час", 3600}, {"Сутки", 86400}, {"7 дней", 604800}, {"30 дней", 2592000}}};
inline constexpr std::int64_t DEFAULT_INVITE_SECONDS = 86400;
inline constexpr std::int64_t INVITE_QUOTA_MIN = 1, INVITE_QUOTA_MAX = 100;
// A code shows in fewer than this many characters: a longer one keeps its first 18 and "…".
inline constexpr std::size_t INVITE_CODE_CHARS = 19;
inline constexpr const char* NO_AUTO_ROLE = "Без автоматической роли";
inline constexpr const char* INVITE_ROLE_WARNING =
    "Любой новый участник с этой ссылкой получит выбранную роль и все её права. После правки роли ссылка перестанет "
    "работать.";
inline constexpr const char* REPLACE_CODE_QUESTION = "Старый постоянный код перестанет работать. Заменить?";

// The web link of a code: the service's download page on the host (and
// port) of `base_url`, "https://host/download#join/" and the code.
std::string invite_web_link(std::string_view base_url, std::string_view code);
// The second line of an active link: expiry, joins so far of allowed, role.
std::string invite_row_details(const nlohmann::json& invitation, const nlohmann::json& roles);

void draw_invites_dialog(AppState& app, const DialogFrame& frame);
