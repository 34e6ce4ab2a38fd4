/*
 * Holds the service's data in plain vectors and maps and turns it into the JSON that clients
 * receive and the document that the store keeps. Lookups are linear scans that hand back pointers
 * into those vectors, and the views (state, history, search, pins) are built from them on each
 * call. Messages get special care: adding one, or fetching one through the mutable lookup, records
 * its id in `changed_messages`. Visibility of a room is asked of `room_rights` at the current
 * time. `to_document` and `from_document` mirror each other key by key, so a field added to one
 * has to be added to the other.
 */
#include "service_model.h"

#include "json_fields.h"
#include "service_account.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <set>
#include <sstream>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

using nlohmann::json;

namespace {
// Enough work to make a stolen state file slow to guess from, little enough
// that the tests, which start a demo community each, do not notice.
constexpr int SECRET_ROUNDS = 2000;

// Writes two lowercase digits per byte, high half first: 0x3f gives 3 (0x3f >> 4) and then 15
// (0x3f & 15), so "3f". A 32-byte digest becomes 64 characters.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// The salt goes in as its hex text, not as the bytes it was made from. Making and checking a
// secret both pass that same text, so changing the form, the round count or the hash would stop
// stored secrets from matching. A failed derivation answers an empty string, which callers must
// treat as failure.
std::string digest_of(const std::string& salt, const std::string& plain) {
  std::array<unsigned char, 32> out{};
  if (PKCS5_PBKDF2_HMAC(plain.data(), static_cast<int>(plain.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        SECRET_ROUNDS, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
    return {};
  return hex(out.data(), out.size());
}

}  // namespace

ServiceSecret make_secret(const std::string& plain) {
  std::array<unsigned char, 16> salt{};
  // Without random bytes there is no salt, so the result is an empty secret, the same as none set,
  // and `secret_matches` refuses it. Callers that need a secret to exist have to test `empty()`.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  ServiceSecret out;
  out.salt = hex(salt.data(), salt.size());
  // The salt has to be set first, as the digest is derived from its 32 hex characters.
  out.digest = digest_of(out.salt, plain);
  if (out.digest.empty()) return {};
  return out;
}

// Derives the digest again from the stored salt and compares it in constant time, so the time
// taken does not tell how many leading characters agree.
bool secret_matches(const ServiceSecret& secret, const std::string& plain) {
  // Needed besides the comparison below: if the derivation failed, its empty digest would equal an
  // unset one in size and content, and an account without a secret would accept anything.
  if (secret.empty()) return false;
  const std::string digest = digest_of(secret.salt, plain);
  // `CRYPTO_memcmp` reads the given number of bytes from both sides, so the sizes must be known to
  // be equal before it runs.
  return digest.size() == secret.digest.size() &&
         CRYPTO_memcmp(digest.data(), secret.digest.data(), digest.size()) == 0;
}

// The pointer leads into `users` and is good until that vector grows or is replaced, as `add_user`
// and `from_document` do. Null when no user has the id.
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
// Unlike the mutable `message`, this records no change: users are written with the rest of the
// document, not row by row.
ServiceUser* ServiceModel::user_by_login(const std::string& login) {
  for (auto& u : users)
    if (u.login == login) return &u;
  return nullptr;
}
// Reads without marking. A deleted message stays in the vector but is answered as null, like an id
// that never existed.
const ServiceMessage* ServiceModel::message(std::int64_t id) const {
  for (const auto& m : messages)
    if (m.id == id && !m.deleted) return &m;
  return nullptr;
}
// Overload resolution picks this one for any non-const model, so even a plain read there marks the
// message for writing. Use a const reference to look without marking.
ServiceMessage* ServiceModel::message(std::int64_t id) {
  // Newest first: the messages people act on are mostly recent ones.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->id == id && !it->deleted) {
      // Marked at lookup, before the caller edits, so a deletion made through the returned pointer
      // is recorded too, although the message can no longer be found afterwards.
      mark_message(id);
      return &*it;
    }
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
// An unknown space has no members, so the answer is false and callers need not check that the
// space exists.
bool ServiceModel::is_member(std::int64_t uid, std::int64_t space_id) const {
  const auto* s = space(space_id);
  return s && std::find(s->members.begin(), s->members.end(), uid) != s->members.end();
}
bool ServiceModel::is_owner(std::int64_t uid, std::int64_t space_id) const {
  const auto* s = space(space_id);
  return s && s->owner == uid;
}
bool ServiceModel::owns_server(std::int64_t uid, std::int64_t space_id) const {
  const auto* s = space(space_id);
  return s && !s->conversation && s->owner == uid;
}
// The rights are worked out for the present moment, so the answer can differ between two calls
// even when the model has not changed.
bool ServiceModel::can_see_room(std::int64_t uid, std::int64_t room_id) const {
  return (room_rights(*this, uid, room_id, static_cast<std::int64_t>(std::time(nullptr))) & service_rights::VIEW) != 0;
}
// Tests each member of the room's space in turn, so the result keeps the member order. An unknown
// room, or one whose space is gone, reaches nobody.
std::vector<std::int64_t> ServiceModel::room_audience(std::int64_t room_id) const {
  const auto* r = room(room_id);
  const auto* s = r ? space(r->space) : nullptr;
  if (!s) return {};
  std::vector<std::int64_t> out;
  for (std::int64_t member : s->members)
    if (can_see_room(member, room_id)) out.push_back(member);
  return out;
}

// Does not look for an existing user with this login; the caller must, because `user_by_login`
// stops at the first match. The returned reference holds until `users` grows again.
ServiceUser& ServiceModel::add_user(const std::string& login, const std::string& password, const std::string& name) {
  ServiceUser u;
  u.id = next_user++;
  u.login = login;
  u.password = make_secret(password);
  u.name = name;
  // A starting color from 0 to 7 that follows the id: user 100 gets 4, user 103 gets 7 and user
  // 104 gets 0.
  u.color = u.id % 8;
  users.push_back(u);
  return users.back();
}

// Appends with the next id, so new messages stay in ascending order, which the paging in `history`
// and `search` relies on. The caller sets further fields, such as the reply or the file, through
// the returned reference, before another message is added.
ServiceMessage& ServiceModel::add_message(std::int64_t room_id, std::int64_t uid, const std::string& body,
                                          std::int64_t at) {
  ServiceMessage m;
  m.id = next_message++;
  m.room = room_id;
  m.uid = uid;
  m.body = body;
  // A time of 0 stands for now, so a message cannot be given the Unix time 0 itself.
  m.at = at ? at : static_cast<std::int64_t>(std::time(nullptr));
  mark_message(m.id);
  messages.push_back(m);
  return messages.back();
}

// Leaves marking to the caller: a message taken from the mutable `message` is already marked,
// while one reached by walking `messages` is not and its reaction would not be listed as changed.
void ServiceModel::toggle_reaction(ServiceMessage& m, std::int64_t uid, const std::string& emoji) {
  // Both the user and the emoji must agree, so one person can hold several different reactions on
  // a message, but the same one no more than once.
  auto mine = [&](const ServiceReaction& r) { return r.uid == uid && r.emoji == emoji; };
  auto it = std::find_if(m.reactions.begin(), m.reactions.end(), mine);
  if (it != m.reactions.end()) m.reactions.erase(it);
  else m.reactions.push_back({emoji, uid});
}

json ServiceModel::message_record(const ServiceMessage& m) const {
  // May be null when the author is not among the users; the record then carries an empty author
  // name.
  const auto* author = user(m.uid);
  json reactions = json::array();
  for (const auto& r : m.reactions) reactions.push_back({{"emoji", r.emoji}, {"uid", r.uid}});
  json out{{"id", m.id},
           {"uid", m.uid},
           {"rid", m.room},
           {"at", m.at},
           {"author", author ? author->name : ""},
           {"body", m.body},
           {"reply", m.reply},
           {"edited", m.edited ? 1 : 0},
           {"pin", m.pinned ? 1 : 0},
           {"bot", 0},
           {"replies", 0},
           {"reactions", reactions}};
  // "quote" is present on replies alone. An empty quote therefore means the answered message
  // cannot be shown, not that there was none.
  if (m.reply != 0) {
    // The answered message as it reads now; a deleted one quotes nothing.
    std::string quote;
    // This method is const, so the non-marking lookup is used and building a record never queues
    // the answered message for writing. A message with no text is quoted by its file name.
    if (const auto* answered = message(m.reply)) quote = answered->body.empty() ? answered->filename : answered->body;
    out["quote"] = quote;
  }
  if (!m.file.empty()) {
    out["file"] = m.file;
    out["filename"] = m.filename;
    out["size"] = m.size;
  }
  if (!m.emote.empty()) {
    out["emote"] = m.emote;
    out["large"] = m.large ? 1 : 0;
  }
  // Both calls get the record after its basic keys are set, so what they put in is not overwritten
  // here.
  add_community_record(*this, m, out);
  add_moderation_record(*this, m, out);
  return out;
}

// Builds everything from the model as it stands, filtered for one user. The cost grows with rooms
// times messages, because the latest message of each listed room is found by a full scan.
json ServiceModel::state_for(std::int64_t uid) const {
  json spaces_out = json::array(), rooms_out = json::array(), people = json::array(), members = json::array();
  for (const auto& s : spaces) {
    if (!is_member(uid, s.id)) continue;
    // Tells the kinds of space apart for the client: 0 for a server, -1 for a group and the other
    // person's id for a direct conversation. With members 101 and 104, user 101 gets 104 here and
    // sees the conversation under that person's name.
    std::int64_t other = 0;
    std::string name = s.name;
    if (s.conversation) {
      for (auto m : s.members)
        if (m != uid) other = m;
      if (const auto* o = user(other)) name = o->name;
    } else if (s.group) {
      other = -1;  // a group conversation: listed with the direct ones
    }
    spaces_out.push_back({{"id", s.id}, {"name", name}, {"icon", ""}, {"other", other}, {"owner", s.owner}});
    // One row per membership, so somebody who shares two spaces with this user appears twice here,
    // but once in the people list.
    for (auto m : s.members) members.push_back({{"gid", s.id}, {"uid", m}});
    for (const auto& r : rooms) {
      if (r.space != s.id) continue;
      // The highest id of an undeleted message, or 0 for a room without any. It is a message id
      // like "seen" below, so the two can be compared.
      std::int64_t latest = 0;
      for (const auto& m : messages)
        if (m.room == r.id && !m.deleted) latest = std::max(latest, m.id);
      auto it = seen.find({uid, r.id});
      // For "perms", on a stage moderated by 105, user 105 gets 0xFFFFFF and the others get
      // 0xFEFFFF, the same mask with bit 0x10000 cleared. Rooms that are not stages give the full
      // mask.
      rooms_out.push_back({{"id", r.id},
                           {"gid", r.space},
                           {"name", r.name},
                           {"topic", r.topic},
                           {"category", r.category},
                           {"voice", r.voice ? 1 : 0},
                           {"latest", latest},
                           {"seen", it == seen.end() ? 0 : it->second},
                           {"stage", r.stage ? 1 : 0},
                           // On a stage only its moderator moderates voice.
                           {"perms", r.stage && r.moderator != uid ? 0xFFFFFF & ~0x10000 : 0xFFFFFF}});
    }
  }
  // Only the people this user can meet: members of the spaces and
  // conversations they share, friends and requests, and whom they blocked.
  std::set<std::int64_t> known{uid};
  for (const auto& s : spaces)
    if (is_member(uid, s.id)) known.insert(s.members.begin(), s.members.end());
  for (const auto& c : contacts)
    if (c.sender == uid || c.target == uid) known.insert({c.sender, c.target});
  // Looks at blocks in one direction: the people this user blocked are added, while being blocked
  // by someone adds nobody and is not revealed.
  for (const auto& [who, whom] : blocks)
    if (who == uid) known.insert(whom);
  // Walking the users rather than the ids keeps their stored order and drops ids that no longer
  // belong to a user.
  for (const auto& u : users)
    if (known.count(u.id))
      people.push_back({{"id", u.id},
                        {"login", u.login},
                        {"name", u.name},
                        {"status", u.status},
                        {"color", u.color},
                        {"bio", u.bio},
                        {"avatar", u.avatar},
                        {"banner", u.banner},
                        {"decor", u.decor}});
  json profiles_out = json::array();
  for (const auto& p : profiles)
    if (is_member(uid, p.space))
      profiles_out.push_back({{"gid", p.space},
                              {"uid", p.user},
                              {"name", p.name},
                              {"bio", p.bio},
                              {"status", p.status},
                              {"color", p.color},
                              {"decor", p.decor},
                              {"avatar", p.avatar},
                              {"banner", p.banner}});
  json blocked_out = json::array();
  for (const auto& [who, whom] : blocks)
    if (who == uid) blocked_out.push_back(whom);
  // Null for an id without a user; the state is then still complete, with every security entry in
  // its off position.
  const ServiceUser* self = user(uid);
  // Only the friendships and requests this user is part of.
  json contacts_out = json::array();
  for (const auto& c : contacts)
    if (c.sender == uid || c.target == uid)
      contacts_out.push_back({{"sender", c.sender}, {"target", c.target}, {"accepted", c.accepted ? 1 : 0}});
  json state{{"t", "state"},
             {"spaces", spaces_out},
             {"rooms", rooms_out},
             {"people", people},
             {"members", members},
             {"roles", json::array()},
             {"contacts", contacts_out},
             {"profiles", profiles_out},
             {"blocked", blocked_out},
             {"security", self ? security_of(*self) : json{{"mfa", false}, {"backups", 0}, {"recovery", false}}}};
  // These steps work on the state in place and need its base lists to be there already.
  add_community_state(*this, uid, state);
  add_access_to_state(*this, uid, static_cast<std::int64_t>(std::time(nullptr)), state);
  add_moderation_state(*this, uid, state);
  // Comes last so that it sees what the steps above added. It also fills `pictures`, which is
  // mutable for that reason, as this method is const.
  name_pictures_by_key(state, pictures);
  return state;
}

// Takes no user and checks no rights, so the caller must first make sure that the asker may view
// the room. To page back, pass the lowest id received: with `before` 1050 the next page ends at
// the newest message below 1050.
json ServiceModel::history(std::int64_t room_id, std::int64_t before) const {
  std::vector<const ServiceMessage*> page;
  for (auto it = messages.rbegin(); it != messages.rend() && page.size() < 60; ++it)
    if (it->room == room_id && !it->deleted && (before <= 0 || it->id < before)) page.push_back(&*it);
  json list = json::array();
  // The page was collected newest first so that the limit of 60 keeps the latest messages; reading
  // it backwards restores the oldest-first order.
  for (auto it = page.rbegin(); it != page.rend(); ++it) list.push_back(message_record(**it));
  return {{"t", "history"}, {"room", room_id}, {"list", list}, {"before", before}};
}

// Words are split at whitespace and must all occur, each in the body or the file name, with upper
// and lower case told apart. A query without plain words matches whatever passes the filters.
json ServiceModel::search(std::int64_t uid, std::int64_t room_id, bool all, const std::string& query,
                          std::int64_t before) const {
  std::vector<std::string> words;
  bool from_me = false, has_file = false;
  std::istringstream split(query);
  for (std::string w; split >> w;) {
    // Tokens with a colon are never searched as text: "from:me has:file plan" sets both filters
    // and looks for "plan", and an unknown token such as "in:lobby" is ignored.
    if (w == "from:me") from_me = true;
    else if (w == "has:file") has_file = true;
    else if (w.find(':') == std::string::npos) words.push_back(w);
  }
  const ServiceRoom* origin = room(room_id);
  json list = json::array();
  for (auto it = messages.rbegin(); it != messages.rend() && list.size() < 40; ++it) {
    const ServiceMessage& m = *it;
    // The right to view is checked for each message's own room, since a search over the whole
    // space also walks rooms this user may not see.
    if (m.deleted || (before > 0 && m.id >= before) || !can_see_room(uid, m.room)) continue;
    const ServiceRoom* r = room(m.room);
    // With `all`, the message's room must lie in the same space as the room asked from, so an
    // unknown starting room finds nothing. Otherwise the room itself must match.
    if (all ? !(origin && r && r->space == origin->space) : m.room != room_id) continue;
    if (from_me && m.uid != uid) continue;
    if (has_file && m.file.empty()) continue;
    bool match = true;
    for (const auto& w : words)
      match = match && (m.body.find(w) != std::string::npos || m.filename.find(w) != std::string::npos);
    if (!match) continue;
    list.push_back(message_record(m));
  }
  return {{"t", "found"}, {"room", room_id}, {"all", all}, {"query", query}, {"list", list}, {"before", before}};
}

// Like `history`, this checks no rights and leaves that to the caller. There is no limit on the
// number of pins listed.
json ServiceModel::pins(std::int64_t room_id) const {
  json list = json::array();
  for (const auto& m : messages)
    if (m.room == room_id && m.pinned && !m.deleted) list.push_back(message_record(m));
  return {{"t", "pins"}, {"room", room_id}, {"list", list}};
}

// ---------------- The stored document ----------------

namespace {
// `from_document` refuses any other number, so raising this makes existing documents unreadable
// unless reading the old form is added as well.
constexpr std::int64_t DOCUMENT_VERSION = 1;

json secret_document(const ServiceSecret& s) { return {{"salt", s.salt}, {"digest", s.digest}}; }
// Anything but an object, such as the null passed for an absent key, reads as no secret set.
ServiceSecret secret_from(const json& o) {
  if (!o.is_object()) return {};
  return {text_of(o, "salt"), text_of(o, "digest")};
}
json id_list(const std::vector<std::int64_t>& ids) { return ids; }
// Depends on the token alone, without a salt, so the same token gives the same 64 characters each
// time. Empty when hashing fails.
std::string token_digest(const std::string& token) {
  std::array<unsigned char, 32> out{};
  unsigned int size = 0;
  if (EVP_Digest(token.data(), token.size(), out.data(), &size, EVP_sha256(), nullptr) != 1) return {};
  return hex(out.data(), size);
}

// Each list is created even when it has no rows. Maps with a pair as key are flattened into rows
// with "space" and "user", which the reader below joins again.
json moderation_document(const ServiceModel& model) {
  const ServiceModeration& mod = model.moderation;
  json doc{{"next_bot", mod.next_bot}};
  json& fs = doc["room_flags"] = json::array();
  for (const auto& [room, f] : mod.room_flags)
    fs.push_back({{"room", room},
                  {"private", f.is_private},
                  {"locked", f.locked},
                  {"forum", f.forum},
                  {"slow", f.slow},
                  {"capacity", f.capacity}});
  json& os = doc["overrides"] = json::array();
  for (const auto& o : mod.overrides)
    os.push_back({{"room", o.room}, {"subject", o.subject}, {"grant", o.grant}, {"deny", o.deny}});
  json& bs = doc["bans"] = json::array();
  for (const auto& [space, user] : mod.bans) bs.push_back({{"space", space}, {"user", user}});
  json& ts = doc["timeouts"] = json::array();
  for (const auto& [key, until] : mod.timeouts)
    ts.push_back({{"space", key.first}, {"user", key.second}, {"until", until}});
  json& vs = doc["voice_limits"] = json::array();
  for (const auto& [key, limit] : mod.voice_limits)
    vs.push_back({{"space", key.first}, {"user", key.second}, {"mute", limit.mute}, {"deaf", limit.deaf}});
  json& filters = doc["filters"] = json::array();
  for (const auto& [space, f] : mod.filters)
    filters.push_back(
        {{"space", space}, {"terms", f.terms}, {"links", f.links}, {"repeat", f.repeat}, {"mentions", f.mentions}});
  json& bots = doc["bots"] = json::array();
  for (const auto& b : mod.bots) {
    // Only a digest of the token: whoever reads the store cannot act as the bot.
    std::string digest = b.token.empty() ? std::string() : token_digest(b.token);
    // After a load the bots have no token, just the digest kept in the model. Without this
    // fallback the next save would write an empty digest over it. A token that is present takes
    // precedence.
    if (auto it = model.bot_token_digests.find(b.uid); digest.empty() && it != model.bot_token_digests.end())
      digest = it->second;
    bots.push_back({{"uid", b.uid},
                    {"space", b.space},
                    {"room", b.room},
                    {"name", b.name},
                    {"command", b.command},
                    {"response", b.response},
                    {"welcome", b.welcome},
                    {"commands", b.commands},
                    {"active", b.active},
                    {"can_send", b.can_send},
                    {"can_read", b.can_read},
                    {"token_digest", digest}});
  }
  json& ms = doc["moderators"] = json::array();
  for (const auto& [space, user] : mod.moderators) ms.push_back({{"space", space}, {"user", user}});
  json& cards = doc["cards"] = json::array();
  for (const auto& [message, card] : mod.cards) cards.push_back({{"message", message}, {"card", card}});
  return doc;
}

// More lenient than the reading of users or rooms: a row that is not an object is skipped and the
// document is still accepted. Needs the whole model, not just its moderation part, because the
// bots' digests live beside it.
void read_moderation_document(const json& doc, ServiceModel& model) {
  ServiceModeration& mod = model.moderation;
  if (!doc.is_object()) return;
  for (const auto& o : list_of(doc, "room_flags"))
    if (o.is_object())
      mod.room_flags[int_of(o, "room")] = {flag_of(o, "private"), flag_of(o, "locked"), flag_of(o, "forum"),
                                           int_of(o, "slow"), int_of(o, "capacity")};
  for (const auto& o : list_of(doc, "overrides"))
    if (o.is_object())
      mod.overrides.push_back({int_of(o, "room"), int_of(o, "subject"), int_of(o, "grant"), int_of(o, "deny")});
  for (const auto& o : list_of(doc, "bans"))
    if (o.is_object()) mod.bans.insert({int_of(o, "space"), int_of(o, "user")});
  for (const auto& o : list_of(doc, "timeouts"))
    if (o.is_object()) mod.timeouts[{int_of(o, "space"), int_of(o, "user")}] = int_of(o, "until");
  for (const auto& o : list_of(doc, "voice_limits"))
    if (o.is_object()) mod.voice_limits[{int_of(o, "space"), int_of(o, "user")}] = {flag_of(o, "mute"), flag_of(o, "deaf")};
  for (const auto& o : list_of(doc, "filters"))
    if (o.is_object())
      mod.filters[int_of(o, "space")] = {text_of(o, "terms"), flag_of(o, "links"), flag_of(o, "repeat"),
                                         int_of(o, "mentions")};
  for (const auto& o : list_of(doc, "bots")) {
    if (!o.is_object()) continue;
    ServiceBot b;
    b.uid = int_of(o, "uid");
    b.space = int_of(o, "space");
    b.room = int_of(o, "room");
    b.name = text_of(o, "name");
    b.command = text_of(o, "command");
    b.response = text_of(o, "response");
    b.welcome = text_of(o, "welcome");
    if (auto it = o.find("commands"); it != o.end() && it->is_array()) b.commands = *it;
    // Sending and being active default to true when the key is absent, whereas reading messages
    // has to be granted in the document.
    b.active = flag_or(o, "active", true);
    b.can_send = flag_or(o, "can_send", true);
    b.can_read = flag_of(o, "can_read");
    if (auto digest = text_of(o, "token_digest"); !digest.empty()) model.bot_token_digests[b.uid] = digest;
    // Keeps the counter above each bot that was read: a bot with uid 7 moves it to at least 8. The
    // stored counter is taken into account at the end, so ids of bots since removed are not reused
    // either.
    mod.next_bot = std::max(mod.next_bot, b.uid + 1);
    mod.bots.push_back(std::move(b));
  }
  for (const auto& o : list_of(doc, "moderators"))
    if (o.is_object()) mod.moderators.insert({int_of(o, "space"), int_of(o, "user")});
  // The check for "card" is required: `operator[]` on a const JSON object must not be used with a
  // missing key.
  for (const auto& o : list_of(doc, "cards"))
    if (o.is_object() && o.contains("card")) mod.cards[int_of(o, "message")] = o["card"];
  mod.next_bot = std::max(mod.next_bot, int_of(doc, "next_bot"));
}
}  // namespace

// The stored form, not the one clients get: it keeps the deleted flag, writes flags as booleans
// and calls the room "room" where `message_record` says "rid". The keys must stay those that
// `from_document` reads.
json ServiceModel::message_document(const ServiceMessage& m) {
  json reactions = json::array();
  for (const auto& r : m.reactions) reactions.push_back({{"emoji", r.emoji}, {"uid", r.uid}});
  return {{"id", m.id},
          {"room", m.room},
          {"uid", m.uid},
          {"at", m.at},
          {"reply", m.reply},
          {"body", m.body},
          {"file", m.file},
          {"filename", m.filename},
          {"size", m.size},
          {"emote", m.emote},
          {"large", m.large},
          {"edited", m.edited},
          {"pinned", m.pinned},
          {"deleted", m.deleted},
          {"reactions", reactions}};
}


json ServiceModel::to_document(bool with_messages) const {
  json doc{{"version", DOCUMENT_VERSION}, {"next_user", next_user}, {"next_message", next_message}};
  json& us = doc["users"] = json::array();
  for (const auto& u : users)
    us.push_back({{"id", u.id},
                  {"login", u.login},
                  {"name", u.name},
                  {"password", secret_document(u.password)},
                  {"recovery", secret_document(u.recovery)},
                  {"color", u.color},
                  {"status", u.status},
                  {"account", account_document(u)}});
  json& ss = doc["spaces"] = json::array();
  for (const auto& s : spaces)
    ss.push_back({{"id", s.id},
                  {"name", s.name},
                  {"owner", s.owner},
                  {"members", id_list(s.members)},
                  {"conversation", s.conversation},
                  {"group", s.group},
                  {"icon", s.icon}});
  json& rs = doc["rooms"] = json::array();
  for (const auto& r : rooms)
    rs.push_back({{"id", r.id},
                  {"space", r.space},
                  {"name", r.name},
                  {"topic", r.topic},
                  {"category", r.category},
                  {"voice", r.voice},
                  {"stage", r.stage},
                  {"moderator", r.moderator}});
  // Without messages the key is left out altogether, and `from_document` refuses such a document.
  // Whoever stores the rows separately has to put them back as a "messages" array before reading.
  if (with_messages) {
    json& ms = doc["messages"] = json::array();
    for (const auto& m : messages) ms.push_back(message_document(m));
  }
  json& cs = doc["contacts"] = json::array();
  for (const auto& c : contacts) cs.push_back({{"sender", c.sender}, {"target", c.target}, {"accepted", c.accepted}});
  doc["people"] = people_document(*this);
  json& up = doc["uploads"] = json::array();
  for (const auto& [id, u] : uploads) up.push_back({{"id", id}, {"name", u.name}, {"size", u.size}, {"owner", u.owner}});
  json& seen_out = doc["seen"] = json::array();
  for (const auto& [key, id] : seen) seen_out.push_back({{"user", key.first}, {"room", key.second}, {"id", id}});
  doc["community"] = community.to_document();
  doc["access"] = access.to_document();
  doc["moderation"] = moderation_document(*this);
  return doc;
}

bool ServiceModel::from_document(const json& doc) {
  if (!doc.is_object() || int_of(doc, "version") != DOCUMENT_VERSION) return false;
  // The four lists must exist, even if empty. Presence is tested first because indexing a const
  // object by a missing key is not allowed.
  for (const char* key : {"users", "spaces", "rooms", "messages"})
    if (!doc.contains(key) || !doc[key].is_array()) return false;
  // Everything is read into a fresh model that replaces this one at the very end, so an early
  // return changes nothing. The replacement also leaves `changed_messages` and `pictures` empty,
  // and pointers taken from the old model are no longer valid.
  ServiceModel out;
  for (const auto& o : list_of(doc, "users")) {
    // Has to precede the `value` calls below, which throw when used on anything but an object.
    if (!o.is_object()) return false;
    ServiceUser u;
    u.id = int_of(o, "id");
    u.login = text_of(o, "login");
    u.name = text_of(o, "name");
    u.password = secret_from(o.value("password", json()));
    u.recovery = secret_from(o.value("recovery", json()));
    u.color = int_of(o, "color");
    u.status = text_of(o, "status");
    read_account_document(o.value("account", json()), u);
    out.users.push_back(std::move(u));
  }
  for (const auto& o : list_of(doc, "spaces")) {
    if (!o.is_object()) return false;
    ServiceSpace s;
    s.id = int_of(o, "id");
    s.name = text_of(o, "name");
    s.owner = int_of(o, "owner");
    // A member entry that is not an integer is dropped without rejecting the space.
    for (const auto& m : list_of(o, "members"))
      if (m.is_number_integer()) s.members.push_back(m.get<std::int64_t>());
    s.conversation = flag_of(o, "conversation");
    s.group = flag_of(o, "group");
    s.icon = text_of(o, "icon");
    out.spaces.push_back(std::move(s));
  }
  for (const auto& o : list_of(doc, "rooms")) {
    if (!o.is_object()) return false;
    // Filled by position, so the order here must follow the fields of `ServiceRoom`; a field
    // inserted in the middle there would shift the ones after it. The contacts and uploads below
    // are filled the same way.
    out.rooms.push_back({int_of(o, "id"), int_of(o, "space"), text_of(o, "name"), text_of(o, "topic"),
                         text_of(o, "category"), flag_of(o, "voice"), flag_of(o, "stage"), int_of(o, "moderator")});
  }
  for (const auto& o : list_of(doc, "messages")) {
    if (!o.is_object()) return false;
    ServiceMessage m;
    m.id = int_of(o, "id");
    m.room = int_of(o, "room");
    m.uid = int_of(o, "uid");
    m.at = int_of(o, "at");
    m.reply = int_of(o, "reply");
    m.body = text_of(o, "body");
    m.file = text_of(o, "file");
    m.filename = text_of(o, "filename");
    m.size = int_of(o, "size");
    m.emote = text_of(o, "emote");
    m.large = flag_of(o, "large");
    m.edited = flag_of(o, "edited");
    m.pinned = flag_of(o, "pinned");
    m.deleted = flag_of(o, "deleted");
    for (const auto& r : list_of(o, "reactions"))
      if (r.is_object()) m.reactions.push_back({text_of(r, "emoji"), int_of(r, "uid")});
    out.messages.push_back(std::move(m));
  }
  for (const auto& o : list_of(doc, "contacts"))
    if (o.is_object()) out.contacts.push_back({int_of(o, "sender"), int_of(o, "target"), flag_of(o, "accepted")});
  // Uploads by id: a list now, an object keyed by id in older documents.
  if (auto it = doc.find("uploads"); it != doc.end() && it->is_object())
    for (const auto& [id, o] : it->items())
      if (o.is_object()) out.uploads[id] = {text_of(o, "name"), int_of(o, "size"), int_of(o, "owner")};
  // The id is the map key, so a row without one is skipped; if an id appears twice, the later row
  // wins.
  for (const auto& o : list_of(doc, "uploads"))
    if (o.is_object() && !text_of(o, "id").empty())
      out.uploads[text_of(o, "id")] = {text_of(o, "name"), int_of(o, "size"), int_of(o, "owner")};
  read_people_document(doc.value("people", json()), out);
  for (const auto& o : list_of(doc, "seen"))
    if (o.is_object()) out.seen[{int_of(o, "user"), int_of(o, "room")}] = int_of(o, "id");
  out.community.from_document(doc.value("community", json()));
  if (auto it = doc.find("access"); it != doc.end()) out.access.from_document(*it);
  read_moderation_document(doc.value("moderation", json()), out);
  // Ids already handed out are never handed out again.
  out.next_user = std::max<std::int64_t>(int_of(doc, "next_user"), 100);
  // The floor of 1000 is the value a new model starts with, as 100 is for users.
  out.next_message = std::max<std::int64_t>(int_of(doc, "next_message"), 1000);
  for (const auto& u : out.users) out.next_user = std::max(out.next_user, u.id + 1);
  // Guards against a counter that lags behind the rows: a stored 1005 beside a message 1012 gives
  // 1013. Deleted messages count too, since they keep their ids.
  for (const auto& m : out.messages) out.next_message = std::max(out.next_message, m.id + 1);
  *this = std::move(out);
  return true;
}
