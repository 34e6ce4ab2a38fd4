// The profile editors: "profile" edits the account-wide look, "guild_profile"
// the override that applies only in the current space. The dialog data is
// the working copy of the person record; the editors write into it and
// "Сохранить профиль" sends it whole. The card header (banner, avatar with
// its ring, name, login) is the one the person card shows too.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "ui/widgets.h"

struct AppState;
struct DialogFrame;
struct TextureCache;

// The colour of the fallback avatar disc: "color" AND 7 (0 when not an integer).
ImU32 profile_disc_color(const nlohmann::json& record);
// The save request: the data with "t" the kind, "space", "name" and "bio" set.
nlohmann::json profile_save_request(nlohmann::json data, bool guild, std::int64_t space, const std::string& name,
                                    const std::string& bio);

// The banner strip with the avatar, then the name and "@login".
void draw_profile_card_header(AppState& app, const nlohmann::json& record, float width);

// Rows of the editor (each laid out on one line).
void draw_profile_image_buttons(AppState& app);
void draw_preset_avatars(nlohmann::json& data, TextureCache& textures);
void draw_decor_picker(nlohmann::json& data);
void draw_color_picker(nlohmann::json& data);

// The body of "profile" (guild = false) and "guild_profile" (guild = true).
void draw_profile_editor(AppState& app, const DialogFrame& frame, bool guild);
