// The member column's sections of a space, kept for each space that was
// asked for and moved row by row when someone comes online or goes offline.
#include <algorithm>

#include "state/model/model.h"

namespace {
// Higher priority first; of one priority the earlier record.
bool ranks_above(const ModelRole& a, std::size_t a_at, const ModelRole& b, std::size_t b_at) {
  // With priorities 5 and 3 the 5 ranks above; with 5 and 5 the lower position does, so two
  // different roles never tie.
  if (a.priority != b.priority) return a.priority > b.priority;
  return a_at < b_at;
}

// Compares a row with a bare member position, the form lower_bound needs here. Insertion and
// removal both rely on each section's rows being sorted by that position.
auto row_order = [](const ModelMemberRow& row, std::size_t member) { return row.member < member; };

void insert_row(std::vector<ModelMemberRow>& rows, const ModelMemberRow& row) {
  rows.insert(std::lower_bound(rows.begin(), rows.end(), row.member, row_order), row);
}

// Does nothing when the member has no row in this section.
void erase_row(std::vector<ModelMemberRow>& rows, std::size_t member) {
  auto it = std::lower_bound(rows.begin(), rows.end(), member, row_order);
  if (it != rows.end() && it->member == member) rows.erase(it);
}
}  // namespace

// Makes the sections first, then places each membership in one of them. A placement is kept for
// every membership, listed or not, so that move_member_rows can later move it without going
// through the roles again.
StateModel::MemberColumn StateModel::build_member_column(ModelId space) const {
  MemberColumn column;
  std::unordered_map<ModelId, std::size_t> section_of_role;
  for (std::size_t at : roles_of(space)) {
    const ModelRole& role = roles_[at];
    if (!role.hoist) continue;
    // If a role id repeats, its members go to the first section made for it, which matches
    // role_at_.
    section_of_role.try_emplace(role.id, column.sections.size());
    column.sections.push_back(ModelMemberSection{role.id, at, {}});
  }
  // With three hoisted roles at 0 to 2, the online section is 3 and the offline one 4.
  const std::size_t online = column.sections.size();
  column.sections.push_back(ModelMemberSection{MODEL_ONLINE_SECTION, MODEL_NO_POSITION, {}});
  column.sections.push_back(ModelMemberSection{MODEL_OFFLINE_SECTION, MODEL_NO_POSITION, {}});

  for (std::size_t at : members_of(space)) {
    const ModelMember& member = members_[at];
    Placement placement;
    placement.row = ModelMemberRow{at, member.user, MODEL_NO_POSITION};
    placement.online_section = online;
    std::size_t hoisted = MODEL_NO_POSITION;
    ModelId hoisted_id = MODEL_ONLINE_SECTION;
    for (ModelId role_id : roles_of_member(space, member.user)) {
      auto found = role_at_.find(role_id);
      if (found == role_at_.end()) continue;
      const std::size_t r = found->second;
      // The top role is picked from all roles held, the section only from hoisted ones. Holding a
      // plain role of priority 5 and a hoisted one of priority 3, a member is coloured by the
      // first and listed under the second.
      if (placement.row.top_role == MODEL_NO_POSITION ||
          ranks_above(roles_[r], r, roles_[placement.row.top_role], placement.row.top_role))
        placement.row.top_role = r;
      if (roles_[r].hoist && (hoisted == MODEL_NO_POSITION || ranks_above(roles_[r], r, roles_[hoisted], hoisted))) {
        hoisted = r;
        hoisted_id = roles_[r].id;
      }
    }
    if (hoisted != MODEL_NO_POSITION) {
      auto section = section_of_role.find(hoisted_id);
      // A hoisted role of another space: the member is not listed while online.
      placement.online_section = section == section_of_role.end() ? MODEL_NO_POSITION : section->second;
    }
    placement.online = is_online(member.user);
    // The online section stays in the placement even while the member is offline, ready for their
    // return.
    const std::size_t target = placement.online ? placement.online_section : online + 1;
    // members_of gives ascending positions, so appending leaves the rows sorted.
    if (target != MODEL_NO_POSITION) column.sections[target].rows.push_back(placement.row);
    // The index is taken before the placement is appended, so it is the one the placement will
    // get.
    column.placements_of_user[member.user].push_back(column.placements.size());
    column.placements.push_back(placement);
  }
  column.offline_section = online + 1;
  return column;
}

const std::vector<ModelMemberSection>& StateModel::member_sections(ModelId space) const {
  auto it = member_columns_.find(space);
  // Built on the first request and then changed in place. References into an unordered_map survive
  // a rehash, so adding another space's column leaves this one where it is.
  if (it == member_columns_.end()) it = member_columns_.emplace(space, build_member_column(space)).first;
  return it->second.sections;
}

void StateModel::move_member_rows(const std::vector<ModelId>& changed) {
  for (auto& [space, column] : member_columns_) {
    for (ModelId user : changed) {
      auto found = column.placements_of_user.find(user);
      if (found == column.placements_of_user.end()) continue;
      const bool online = is_online(user);
      for (std::size_t index : found->second) {
        Placement& placement = column.placements[index];
        // A user who already stands on the right side is left alone, so an id that is repeated in
        // the list does no harm.
        if (placement.online == online) continue;
        // Here placement.online still holds the old state, so it may be updated only after both
        // sections are known. In a column with two hoisted roles, a member of section 0 who leaves
        // goes from 0 to 3.
        const std::size_t from = placement.online ? placement.online_section : column.offline_section;
        const std::size_t to = online ? placement.online_section : column.offline_section;
        if (from != MODEL_NO_POSITION) erase_row(column.sections[from].rows, placement.row.member);
        if (to != MODEL_NO_POSITION) insert_row(column.sections[to].rows, placement.row);
        placement.online = online;
      }
    }
  }
}
