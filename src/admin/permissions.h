// The user's rights in a space and in a room. The service resolves rights
// from roles and overrides (by the rule of admin/member_rights.h) and sends
// the result as "perms" in each space and room record; this module reads
// those masks, stands in defaults when they are missing, and adds the one
// rule the client keeps itself: on the stage of the current call only a
// presenter (or a voice moderator) may speak, show video or play sounds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

using Permissions = std::uint64_t;

// What the permission answers read, as plain values: the viewer's record of
// the current space, of one room, and where the viewer is.
struct SpaceRights {
  std::optional<Permissions> perms;  // the service's mask; none when it sent none
  std::int64_t role = 0;             // 1 moderator, 2 owner
  std::int64_t position = 0;         // the viewer's rank in the space
};
struct RoomRights {
  std::optional<Permissions> perms;  // none: the room follows the space
  bool stage = false;
};
struct PermissionView {
  SpaceRights space;
  std::int64_t call_room = 0;
  bool own_presenter = false;  // the viewer holds the floor of the stage they are on
};

inline constexpr Permissions PERM_VIEW = 0x1;
inline constexpr Permissions PERM_SEND = 0x2;
inline constexpr Permissions PERM_ATTACH = 0x4;
inline constexpr Permissions PERM_REACT = 0x8;
inline constexpr Permissions PERM_CONNECT = 0x10;
inline constexpr Permissions PERM_SPEAK = 0x20;
inline constexpr Permissions PERM_VIDEO = 0x40;
inline constexpr Permissions PERM_POLLS = 0x80;
inline constexpr Permissions PERM_PIN = 0x100;
inline constexpr Permissions PERM_MODERATE_MESSAGES = 0x200;
inline constexpr Permissions PERM_MANAGE_CHANNELS = 0x400;
inline constexpr Permissions PERM_KICK = 0x800;
inline constexpr Permissions PERM_BAN = 0x1000;
inline constexpr Permissions PERM_INVITES = 0x2000;
inline constexpr Permissions PERM_EMOJI = 0x4000;
inline constexpr Permissions PERM_MANAGE_ROLES = 0x8000;
inline constexpr Permissions PERM_MODERATE_VOICE = 0x10000;
inline constexpr Permissions PERM_MANAGE_BOTS = 0x20000;
inline constexpr Permissions PERM_VIEW_AUDIT = 0x40000;
inline constexpr Permissions PERM_EVENTS = 0x80000;
inline constexpr Permissions PERM_MANAGE_SERVER = 0x100000;
inline constexpr Permissions PERM_MENTION_EVERYONE = 0x200000;
inline constexpr Permissions PERM_SOUNDBOARD = 0x400000;
inline constexpr Permissions PERM_MANAGE_SOUNDS = 0x800000;

// What an ordinary member holds when the service sends no mask.
inline constexpr Permissions PERMS_DEFAULT = 0x4000FF;
inline constexpr Permissions PERMS_ALL = 0xFFFFFF;
// The rights a room override may change.
inline constexpr Permissions CHANNEL_PERMISSION_MASK = 0x4003FF;
// Rights that on a stage belong to whoever holds the floor.
inline constexpr Permissions STAGE_FLOOR_MASK = PERM_SPEAK | PERM_VIDEO | PERM_SOUNDBOARD;

struct PermissionRow {
  Permissions bit;
  const char* label;  // shown to users
  int tab;            // 0 messages, 1 voice, 2 moderation, 3 server
  bool channel;       // part of CHANNEL_PERMISSION_MASK
};

inline constexpr std::array<PermissionRow, 24> PERMISSION_TABLE{{
    {PERM_VIEW, "Просмотр канала", 0, true},
    {PERM_SEND, "Отправка сообщений", 0, true},
    {PERM_ATTACH, "Вложения", 0, true},
    {PERM_REACT, "Реакции и голоса в опросах", 0, true},
    {PERM_CONNECT, "Подключение к голосу", 1, true},
    {PERM_SPEAK, "Передача голоса", 1, true},
    {PERM_VIDEO, "Камера и экран", 1, true},
    {PERM_POLLS, "Создание опросов", 0, true},
    {PERM_PIN, "Закрепление сообщений", 0, true},
    {PERM_MODERATE_MESSAGES, "Модерация сообщений", 0, true},
    {PERM_MANAGE_CHANNELS, "Управление каналами", 2, false},
    {PERM_KICK, "Исключение участников", 2, false},
    {PERM_BAN, "Блокировка участников", 2, false},
    {PERM_INVITES, "Приглашения", 3, false},
    {PERM_EMOJI, "Эмодзи сервера", 3, false},
    {PERM_MANAGE_ROLES, "Управление ролями", 2, false},
    {PERM_MODERATE_VOICE, "Модерация голоса и тайм-аут", 1, false},
    {PERM_MANAGE_BOTS, "Управление ботами", 3, false},
    {PERM_VIEW_AUDIT, "Просмотр журнала", 2, false},
    {PERM_EVENTS, "События", 3, false},
    {PERM_MANAGE_SERVER, "Название и значок", 3, false},
    {PERM_MENTION_EVERYONE, "@everyone и @here", 0, false},
    {PERM_SOUNDBOARD, "Панель звуков", 1, true},
    {PERM_MANAGE_SOUNDS, "Управление звуками", 1, false},
}};

// The editor tab of a right; 0 for anything that is not one of the 24 bits.
int permission_tab(Permissions bit);

// A mask as JSON carries it: the integer rule (a fraction, text or an integer
// above the signed range counts as missing), then taken as unsigned.
std::optional<Permissions> read_permissions(const nlohmann::json& record, const char* key = "perms");

// Rights in the current space: its mask, else everything for a moderator or
// owner (role >= 1), else PERMS_DEFAULT.
Permissions space_permissions(const PermissionView& app);
// Every bit of `mask` is held in the current space. A mask of 0 is always held.
bool has_space_permission(const PermissionView& app, Permissions mask);
// Every bit of `mask` is held in room `room` (whose record is `rights`), with
// the stage rule for the room of the current call. A mask of 0 is always held.
bool has_room_permission(const PermissionView& app, std::int64_t room, const RoomRights& rights, Permissions mask);
