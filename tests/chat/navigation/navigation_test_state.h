// A small community for the navigation screen tests: the own user 1, server
// 5 with text rooms, a voice room and roles, a second server 7, a direct
// conversation 6 with person 2 and a group conversation 8.
#pragma once

#include <nlohmann/json.hpp>

#include "app/main_layout_test_app.h"
#include "ui/headless_frame.h"

inline nlohmann::json navigation_state() {
  return nlohmann::json::parse(R"({"t":"state",
    "spaces":[{"id":5,"name":"клуб"},{"id":6,"other":2},{"id":7,"name":"Игры"},{"id":8,"name":"Беседа","other":-1,"owner":1}],
    "rooms":[{"id":12,"gid":5,"name":"Голос","voice":1},
             {"id":10,"gid":5,"name":"общий","latest":40,"seen":40},
             {"id":11,"gid":5,"name":"флуд","latest":41,"seen":40,"category":"b"},
             {"id":13,"gid":6,"latest":3,"seen":3},
             {"id":14,"gid":5,"name":"Закрытый","voice":1,"perms":239},
             {"id":20,"gid":7,"name":"лобби","latest":2,"seen":1}],
    "people":[{"id":1,"login":"me","name":"Я"},{"id":2,"login":"ann","name":"Аня","status":"пишу код"},
              {"id":3,"login":"bob","name":"Боб"},{"id":4,"login":"eve","name":"ева"}],
    "members":[{"gid":5,"uid":1,"role":2},{"gid":5,"uid":2,"role":1},{"gid":5,"uid":3},{"gid":5,"uid":4},
               {"gid":7,"uid":3}],
    "roles":[{"id":30,"gid":5,"name":"модераторы","hoist":1,"color":2},{"id":31,"gid":5,"name":"цвет","color":3}],
    "badges":[{"gid":5,"uid":2,"role_id":30},{"gid":5,"uid":3,"role_id":31}],
    "contacts":[{"sender":1,"target":2,"accepted":1},{"sender":3,"target":1,"accepted":0},
                {"sender":1,"target":4,"accepted":0}],
    "blocked":[]})");
}

inline nlohmann::json navigation_presence() {
  return nlohmann::json::parse(R"({"t":"online","people":[{"id":1},{"id":2,"voice":12,"game":"Factorio"},{"id":3}]})");
}

// The record signed in as user 1 with that community.
inline void load_navigation_state(AppState& app) {
  app.own_uid = 1;
  app.is_online = true;
  app.server_state = navigation_state();
  app.presence = navigation_presence();
  app.model.rebuild(app.server_state);
  app.model.apply_presence(app.presence);
}

// The top-left corner of the first drawn text equal to `text` plus a small
// step inside it, for clicks.
inline ImVec2 point_on_text(const HeadlessFrame& ui, std::string_view text) {
  const DrawnText* found = ui.find_text(text);
  if (!found) return ImVec2(-100, -100);
  return ImVec2(found->pos.x + 4, found->pos.y + 6);
}
