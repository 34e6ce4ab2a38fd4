#include <sstream>
#include "service_model.h"

#include <algorithm>
#include <ctime>

using nlohmann::json;

const ServiceUser* ServiceModel::user(std::int64_t id) const {
  for (const auto& u : users)
    if (u.id == id) return &u;
  return nullptr;
}
const ServiceUser* ServiceModel::user_by_login(const std::string& login) const {
  for (const auto& u : users)
    if (u.login == login) return &u;
  return nullptr;
}
const ServiceRoom* ServiceModel::room(std::int64_t id) const {
  for (const auto& r : rooms)
    if (r.id == id) return &r;
  return nullptr;
}
const ServiceSpace* ServiceModel::space(std::int64_t id) const {
  for (const auto& s : spaces)
    if (s.id == id) return &s;
  return nullptr;
}
bool ServiceModel::is_member(std::int64_t uid, std::int64_t space_id) const {
  const auto* s = space(space_id);
  return s && std::find(s->members.begin(), s->members.end(), uid) != s->members.end();
}
bool ServiceModel::can_see_room(std::int64_t uid, std::int64_t room_id) const {
  const auto* r = room(room_id);
  return r && is_member(uid, r->space);
}
std::vector<std::int64_t> ServiceModel::room_audience(std::int64_t room_id) const {
  const auto* r = room(room_id);
  if (!r) return {};
  const auto* s = space(r->space);
  return s ? s->members : std::vector<std::int64_t>{};
}

ServiceUser& ServiceModel::add_user(const std::string& login, const std::string& password, const std::string& name) {
  ServiceUser u;
  u.id = next_user++;
  u.login = login;
  u.password = password;
  u.name = name;
  u.color = u.id % 8;
  users.push_back(u);
  return users.back();
}

ServiceMessage& ServiceModel::add_message(std::int64_t room_id, std::int64_t uid, const std::string& body,
                                          std::int64_t at) {
  ServiceMessage m;
  m.id = next_message++;
  m.room = room_id;
  m.uid = uid;
  m.body = body;
  m.at = at ? at : static_cast<std::int64_t>(std::time(nullptr));
  messages.push_back(m);
  return messages.back();
}

json ServiceModel::message_record(const ServiceMessage& m) const {
  const auto* author = user(m.uid);
  json out{{"id", m.id},       {"uid", m.uid},   {"rid", m.room},       {"at", m.at},
           {"author", author ? author->name : ""}, {"body", m.body},  {"reply", m.reply}, {"edited", m.edited},
           {"reactions", json::array()}};
  if (!m.file.empty()) {
    out["file"] = m.file;
    out["filename"] = m.filename;
  }
  return out;
}

json ServiceModel::state_for(std::int64_t uid) const {
  json spaces_out = json::array(), rooms_out = json::array(), people = json::array(), members = json::array();
  for (const auto& s : spaces) {
    if (!is_member(uid, s.id)) continue;
    std::int64_t other = 0;
    std::string name = s.name;
    if (s.conversation) {
      for (auto m : s.members)
        if (m != uid) other = m;
      if (const auto* o = user(other)) name = o->name;
    }
    spaces_out.push_back({{"id", s.id}, {"name", name}, {"icon", ""}, {"other", other}, {"owner", s.owner}});
    for (auto m : s.members) members.push_back({{"gid", s.id}, {"uid", m}});
    for (const auto& r : rooms) {
      if (r.space != s.id) continue;
      std::int64_t latest = 0;
      for (const auto& m : messages)
        if (m.room == r.id && !m.deleted) latest = std::max(latest, m.id);
      auto it = seen.find({uid, r.id});
      rooms_out.push_back({{"id", r.id},
                           {"gid", r.space},
                           {"name", r.name},
                           {"topic", r.topic},
                           {"category", r.category},
                           {"voice", r.voice ? 1 : 0},
                           {"latest", latest},
                           {"seen", it == seen.end() ? 0 : it->second},
                           {"perms", 0xFFFFFF}});
    }
  }
  for (const auto& u : users)
    people.push_back({{"id", u.id}, {"login", u.login}, {"name", u.name}, {"status", u.status}, {"color", u.color},
                      {"bio", ""}, {"avatar", ""}, {"banner", ""}});
  json contacts = json::array();
  if (user_by_login("alice") && user_by_login("boris"))
    contacts.push_back({{"sender", user_by_login("alice")->id}, {"target", user_by_login("boris")->id}, {"accepted", 1}});
  return {{"t", "state"},       {"spaces", spaces_out}, {"rooms", rooms_out},
          {"people", people},   {"members", members},   {"roles", json::array()},
          {"contacts", contacts}, {"blocked", json::array()}, {"security", {{"mfa", false}, {"backups", 0}, {"recovery", true}}}};
}

json ServiceModel::history(std::int64_t room_id, std::int64_t before) const {
  std::vector<const ServiceMessage*> page;
  for (auto it = messages.rbegin(); it != messages.rend() && page.size() < 60; ++it)
    if (it->room == room_id && !it->deleted && (before <= 0 || it->id < before)) page.push_back(&*it);
  json list = json::array();
  for (auto it = page.rbegin(); it != page.rend(); ++it) list.push_back(message_record(**it));
  return {{"t", "history"}, {"room", room_id}, {"list", list}, {"before", before}};
}

json ServiceModel::search(std::int64_t uid, std::int64_t room_id, bool all, const std::string& query,
                          std::int64_t before) const {
  std::vector<std::string> words;
  bool from_me = false, has_file = false;
  std::istringstream split(query);
  for (std::string w; split >> w;) {
    if (w == "from:me") from_me = true;
    else if (w == "has:file") has_file = true;
    else if (w.find(':') == std::string::npos) words.push_back(w);
  }
  const ServiceRoom* origin = room(room_id);
  json list = json::array();
  for (auto it = messages.rbegin(); it != messages.rend() && list.size() < 40; ++it) {
    const ServiceMessage& m = *it;
    if (m.deleted || (before > 0 && m.id >= before) || !can_see_room(uid, m.room)) continue;
    const ServiceRoom* r = room(m.room);
    if (all ? !(origin && r && r->space == origin->space) : m.room != room_id) continue;
    if (from_me && m.uid != uid) continue;
    if (has_file && m.file.empty()) continue;
    bool match = true;
    for (const auto& w : words) match = match && (m.body.find(w) != std::string::npos || m.filename.find(w) != std::string::npos);
    if (!match) continue;
    list.push_back(message_record(m));
  }
  return {{"t", "found"}, {"room", room_id}, {"all", all}, {"query", query}, {"list", list}, {"before", before}};
}
