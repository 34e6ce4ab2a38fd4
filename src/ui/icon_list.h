// The icons the client draws. Only these are baked into the font atlas (the
// icon font has over 2,500): a screen that paints a new icon adds its name
// here, and a test fails on any icon name in the sources that is missing.
#pragma once

#include <string_view>

inline constexpr std::string_view BAKED_ICONS[] = {
    "activity", "arrow-up-right", "ban", "bell", "bell-off", "bold", "bookmark", "bot", "calendar",
    "calendar-days", "camera", "chart-no-axes-column", "check", "chevron-down", "chevron-right", "circle",
    "circle-check", "circle-play", "circle-plus", "circle-stop", "code", "command", "crown", "delete",
    "download", "duck", "edit", "ellipsis", "file", "focus", "group", "hand", "hash", "headphone-off",
    "headphones", "history", "home", "image", "key", "link", "list", "locate", "lock", "lock-open",
    "megaphone", "message-circle", "message-square", "message-square-plus", "messages-square", "mic",
    "mic-off", "monitor-cog", "music", "phone", "phone-off", "pin", "plus", "podcast", "quote", "reply",
    "screen-share", "search", "section", "send", "settings", "share", "shield", "signal", "smile", "space",
    "speech", "star", "target", "terminal", "upload", "user", "user-round", "user-round-plus", "users",
    "video", "volume", "volume-2", "vote", "watch", "x",
};
