#include "chat/navigation/member_list.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "admin/roles.h"
#include "state/app_state.h"
#include "chat/navigation/avatar.h"
#include "chat/navigation/collectors_cache.h"
#include "chat/navigation/collectors_index.h"
#include "base/text_case.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

using nlohmann::json;

namespace {
constexpr float ROW_SPACING = 2;
constexpr float ROW_ROUNDING = 9;
constexpr float AVATAR_X = 24;
constexpr float TEXT_X = 51;
constexpr float RANK_ICON_SIZE = 15;
constexpr ImU32 NAME_WITHOUT_ROLE = TEXT_BRIGHT;
constexpr ImU32 OFFLINE_NAME = COLOR_INACTIVE;
constexpr ImU32 SECOND_LINE = COLOR_INACTIVE;
constexpr ImU32 CROWN = COLOR_AWAY;

void paint_left_text(ImDrawList* draw, float x, float cy, std::string_view text, float size, ImU32 color, bool bold) {
  const FontFamily family = bold ? FontFamily::bold : FontFamily::regular;
  const ImVec2 extent = measure_text(family, size, text);
  draw_text(draw, family, size, ImVec2(x, cy - extent.y / 2), color, text);
}

void draw_member_row(AppState& app, const MemberRow& row, bool offline) {
  ImGui::PushID(static_cast<int>(row.uid ^ (row.uid >> 32)));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("member", ImVec2(MEMBER_LIST_WIDTH, MEMBER_ROW_HEIGHT));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ImRect rect(min, ImVec2(min.x + MEMBER_LIST_WIDTH, min.y + MEMBER_ROW_HEIGHT));
  const float cy = rect.GetCenter().y;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (hovered) draw->AddRectFilled(rect.Min, rect.Max, theme_color(ThemeRole::hover), ROW_ROUNDING);
  draw_avatar(app, draw, ImVec2(rect.Min.x + AVATAR_X, cy), row.uid, 34, true);

  const json person = person_in_space(app, row.uid, app.current_space);
  const std::string second = member_second_line(presence_entry(app, row.uid), person);
  ImU32 name_color = NAME_WITHOUT_ROLE;
  if (offline) name_color = OFFLINE_NAME;
  else if (row.top_role) name_color = member_color(json_i64(*row.top_role, "color") & 7);
  paint_left_text(draw, rect.Min.x + TEXT_X, second.empty() ? cy : cy - 9,
                  ellipsize(json_str(person, "name"), MEMBER_NAME_CHARS), 14, name_color, true);
  if (!second.empty())
    paint_left_text(draw, rect.Min.x + TEXT_X, cy + 11, ellipsize(second, MEMBER_LINE_CHARS), 12, SECOND_LINE, false);

  const std::int64_t rank = json_i64(*row.member, "role");
  if (rank > 0) {
    if (rank == OWNER_MEMBER_ROLE) paint_icon(draw, rect.Max.x - 16, cy, "crown", RANK_ICON_SIZE, CROWN);
    else paint_icon(draw, rect.Max.x - 16, cy, "shield", RANK_ICON_SIZE, theme_accent_color());
  }
  if (clicked) {
    if (row.uid == app.own_uid) open_dialog(app, "profile", find_by_id(app.server_state, "people", app.own_uid));
    else open_dialog(app, "user", person_in_space(app, row.uid, app.current_space));
  }
}
}  // namespace

MemberLayout prepare_member_layout(const json& state, std::int64_t space) {
  MemberLayout layout;
  const json& roles = json_at(state, "roles");
  for (RoleGroup& group : collect_hoisted_role_groups(roles, space))
    layout.sections.push_back(MemberSection{utf8_upper(group.name), group.id, {}});
  layout.sections.push_back(MemberSection{"В СЕТИ", ONLINE_SECTION, {}});
  layout.sections.push_back(MemberSection{"НЕ В СЕТИ", OFFLINE_SECTION, {}});

  const json& members = json_at(state, "members");
  if (!members.is_array()) return layout;

  // Positions of the roles in "roles" (the first record of a duplicated id
  // counts), which break ties between roles of one priority.
  std::unordered_map<std::int64_t, std::size_t> role_position;
  if (roles.is_array())
    for (std::size_t i = 0; i < roles.size(); ++i) role_position.try_emplace(json_i64(roles[i], "id"), i);

  // Each member's top role and top hoisted role, from one pass over "badges".
  constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  struct Tops {
    std::size_t any = NONE;
    std::size_t hoisted = NONE;
  };
  const auto keep_higher = [&roles](std::size_t& kept, std::size_t candidate) {
    if (kept == NONE || role_ranks_above(roles[candidate], candidate, roles[kept], kept)) kept = candidate;
  };
  std::unordered_map<std::int64_t, Tops> tops;
  const json& badges = json_at(state, "badges");
  if (badges.is_array())
    for (const json& badge : badges) {
      if (json_i64(badge, "gid") != space) continue;
      auto it = role_position.find(json_i64(badge, "role_id"));
      if (it == role_position.end()) continue;
      Tops& t = tops[json_i64(badge, "uid")];
      keep_higher(t.any, it->second);
      if (json_i64(roles[it->second], "hoist") == 1) keep_higher(t.hoisted, it->second);
    }

  for (const json& member : members) {
    if (json_i64(member, "gid") != space) continue;
    MemberPlacement placement;
    placement.row.member = &member;
    placement.row.uid = json_i64(member, "uid");
    const auto t = tops.find(placement.row.uid);
    if (t != tops.end()) {
      if (t->second.any < roles.size()) placement.row.top_role = &roles[t->second.any];
      if (t->second.hoisted < roles.size()) placement.online_section = json_i64(roles[t->second.hoisted], "id");
    }
    layout.members.push_back(placement);
  }
  return layout;
}

std::vector<MemberSection> place_members(const MemberLayout& layout, const IdSet& online) {
  std::vector<MemberSection> sections = layout.sections;
  std::unordered_map<std::int64_t, std::size_t> section_of;
  for (std::size_t i = 0; i < sections.size(); ++i) section_of.try_emplace(sections[i].id, i);
  for (const MemberPlacement& placement : layout.members) {
    const std::int64_t section = online.count(placement.row.uid) ? placement.online_section : OFFLINE_SECTION;
    auto target = section_of.find(section);
    if (target == section_of.end()) continue;  // a hoisted role of another space: not listed
    sections[target->second].rows.push_back(placement.row);
  }
  return sections;
}

std::vector<MemberSection> build_member_sections(const json& state, const IdSet& online, std::int64_t space) {
  return place_members(prepare_member_layout(state, space), online);
}

std::string member_section_caption(const MemberSection& section) {
  return "  " + section.heading + "   —   " + std::to_string(section.rows.size());
}

std::string member_second_line(const json* presence, const json& person) {
  if (presence) {
    const std::string_view game = json_str(*presence, "game");
    if (!game.empty()) return "Играет в " + std::string(game);
  }
  return std::string(json_str(person, "status"));
}

void draw_member_list(AppState& app) {
  DerivedLists& lists = derived_lists(app);
  const MemberLayout& layout = kept<KeptList<MemberLayout>>(lists.member_sections)
                                   .get(state_stamp(app, app.current_space, Reads::structure),
                                        [&] { return prepare_member_layout(app.server_state, app.current_space); });
  const auto& sections = kept<KeptList<std::vector<MemberSection>>>(lists.members)
                             .get(state_stamp(app, app.current_space, Reads::structure_and_presence),
                                  [&] { return place_members(layout, online_ids(app)); });
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, ROW_SPACING));
  for (const MemberSection& section : sections) {
    if (section.rows.empty()) continue;
    section_caption(member_section_caption(section));
    const bool offline = section.id == OFFLINE_SECTION;
    // Only the rows on screen are drawn; the others just take their space.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(section.rows.size()), MEMBER_ROW_HEIGHT + ROW_SPACING);
    ImGui::PushID(static_cast<int>(section.id));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        draw_member_row(app, section.rows[static_cast<std::size_t>(i)], offline);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}
