/*
 * Stores the service's model and sessions in a SQLite database, writing only the rows that
 * changed. The model is taken as one JSON document: its lists become tables with one record a row,
 * space members and messages have tables of their own, and the rest goes to `counters`. `open`
 * must succeed before `load` or `save`; it brings the schema up to date and prepares the
 * statements. `save` compares the document with what `Tables` remembers of the last write, inside
 * one transaction, and updates that memory only after the commit. The last part reads the earlier
 * JSON file, hashes session tokens and keeps uploads as files.
 */
#include "service_store.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <openssl/evp.h>

#include "json_fields.h"
#include "platform/app_data.h"
#include "service_db.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr const char* COMMUNITY_FILE = "community.json";
constexpr const char* MEDIA_FOLDER = "media";

// Invalid UTF-8 is replaced in the output; the library's default handler would throw and break off
// a save.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string stamp() { return std::to_string(std::time(nullptr)); }

// Returns the new path, or an empty one when the rename failed and the file is still in its place.
fs::path move_aside(const fs::path& dir, const std::string& name, const std::string& suffix) {
  const fs::path aside = dir / (name + suffix + stamp());
  std::error_code ec;
  fs::rename(dir / name, aside, ec);
  return ec ? fs::path() : aside;
}

// One column of a list table, read from each record: its field, its place
// in a record that is a list (`index`), or the record itself (neither).
struct Column {
  const char* name;
  const char* field = nullptr;
  int index = -1;
};

// A list of the model's document (`field` of the part `section`, "" for the
// top) kept one record a row, in its order (`pos`). `since`: the schema
// version that made the table.
struct ListTable {
  const char* table;
  const char* section;
  const char* field;
  std::vector<Column> columns;
  int since = 1;
};

// `Tables::lists` is filled in this order, and `load` and `save` pair the two by index. The
// columns beside "data" are copies of fields for queries; `load` rebuilds a record from "data"
// alone. A table added later needs the schema version that introduces it as `since`, as
// "voice_limits" has, because files already past a version do not run its step again.
const std::vector<ListTable> LIST_TABLES = {
    {"users", "", "users", {{"id", "id"}, {"login", "login"}}},
    {"spaces", "", "spaces", {{"id", "id"}, {"owner", "owner"}}},
    {"rooms", "", "rooms", {{"id", "id"}, {"space", "space"}}},
    {"contacts", "", "contacts", {{"sender", "sender"}, {"target", "target"}}},
    {"seen", "", "seen", {{"user", "user"}, {"room", "room"}}},
    {"uploads", "", "uploads", {{"id", "id"}, {"owner", "owner"}}},
    {"profiles", "people", "profiles", {{"space", "space"}, {"user", "user"}}},
    {"blocks", "people", "blocks", {{"who", nullptr, 0}, {"whom", nullptr, 1}}},
    {"invite_codes", "community", "codes", {{"space", "space"}}},
    {"invites", "community", "invites", {{"code", "code"}, {"space", "space"}}},
    {"events", "community", "events", {{"id", "id"}, {"space", "space"}}},
    {"saved", "community", "saved", {{"user", "user"}}},
    {"emotes", "community", "emotes", {{"space", "space"}, {"name", "name"}}},
    {"closed_polls", "community", "closed_polls", {{"message"}}},
    {"polls", "community", "polls", {{"message", "id"}}},
    {"join_badges", "community", "badges", {{"space", "space"}, {"user", "user"}}},
    {"roles", "access", "roles", {{"id", "id"}, {"space", "space"}}},
    {"badges", "access", "badges", {{"space", "space"}, {"user", "uid"}}},
    {"audit", "access", "audit", {{"space", "space"}, {"at", "at"}}},
    {"room_flags", "moderation", "room_flags", {{"room", "room"}}},
    {"overrides", "moderation", "overrides", {{"room", "room"}, {"subject", "subject"}}},
    {"bans", "moderation", "bans", {{"space", "space"}, {"user", "user"}}},
    {"timeouts", "moderation", "timeouts", {{"space", "space"}, {"user", "user"}}},
    {"filters", "moderation", "filters", {{"space", "space"}}},
    {"bots", "moderation", "bots", {{"user", "uid"}, {"space", "space"}}},
    {"moderators", "moderation", "moderators", {{"space", "space"}, {"user", "user"}}},
    {"bot_cards", "moderation", "cards", {{"message", "message"}}},
    {"voice_limits", "moderation", "voice_limits", {{"space", "space"}, {"user", "user"}}, 2},
};
constexpr const char* SPACES_TABLE = "spaces";

// The parts of the document below the top, each kept whole (less its lists)
// in `counters` beside the top's own fields (the next ids among them).
constexpr std::array<const char*, 4> SECTIONS = {"people", "community", "access", "moderation"};

// Quotes inside the name are not escaped, so only the fixed table and column names of this code
// may be passed.
std::string sql_name(const std::string& name) { return "\"" + name + "\""; }

// The statements that bring a database of schema version `version` - 1 to `version`.
std::string migration(int version) {
  std::string sql;
  // These tables do not have the pos-columns-data shape of the lists, so they are spelled out.
  if (version == 1) {
    sql +=
        "CREATE TABLE \"counters\"(\"section\" TEXT PRIMARY KEY, \"data\" TEXT NOT NULL);"
        "CREATE TABLE \"sessions\"(\"digest\" TEXT PRIMARY KEY, \"user\" INTEGER NOT NULL);"
        "CREATE INDEX \"sessions_user\" ON \"sessions\"(\"user\");"
        "CREATE TABLE \"messages\"(\"id\" INTEGER PRIMARY KEY, \"room\" INTEGER NOT NULL, \"uid\" INTEGER NOT NULL,"
        " \"at\" INTEGER NOT NULL, \"data\" TEXT NOT NULL);"
        "CREATE INDEX \"messages_room\" ON \"messages\"(\"room\", \"id\");"
        "CREATE INDEX \"messages_uid\" ON \"messages\"(\"uid\");"
        "CREATE INDEX \"messages_at\" ON \"messages\"(\"at\");"
        "CREATE TABLE \"space_members\"(\"space\" INTEGER NOT NULL, \"pos\" INTEGER NOT NULL,"
        " \"user\" INTEGER NOT NULL, PRIMARY KEY(\"space\", \"pos\"));"
        "CREATE INDEX \"space_members_user\" ON \"space_members\"(\"user\");";
  }
  for (const auto& t : LIST_TABLES) {
    if (t.since != version) continue;
    sql += "CREATE TABLE " + sql_name(t.table) + "(\"pos\" INTEGER PRIMARY KEY";
    // The columns have no declared type, so SQLite keeps integers and texts as they were bound,
    // without converting them.
    for (const auto& c : t.columns) sql += ", " + sql_name(c.name);
    sql += ", \"data\" TEXT NOT NULL);";
    sql += "CREATE INDEX " + sql_name(std::string(t.table) + "_" + t.columns.front().name) + " ON " + sql_name(t.table) +
           "(" + sql_name(t.columns.front().name) + ");";
  }
  return sql;
}

// Booleans become 1 or 0 and null becomes 0; values with no direct column form, such as fractions,
// arrays and objects, are stored as their JSON text.
DbValue column_value(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_null()) return std::int64_t{0};
  return dump(v);
}

// A block [4, 9] gives who = 4 and whom = 9 through `index`, while a closed poll is the value
// itself. A missing field or a list that is too short gives 0.
DbValue column_of(const json& record, const Column& c) {
  if (c.field && record.is_object()) {
    auto it = record.find(c.field);
    return it == record.end() ? DbValue(std::int64_t{0}) : column_value(*it);
  }
  if (c.index >= 0 && record.is_array())
    return static_cast<std::size_t>(c.index) < record.size() ? column_value(record[c.index]) : DbValue(std::int64_t{0});
  return column_value(record);
}

// Values in one string that tells them apart exactly: a row's identity and
// the fingerprint of what was written.
std::string encode(const std::vector<DbValue>& values) {
  // The values 12 and "ab" become "i12;s2:ab". The length before a text keeps its content from
  // being taken for the next value, so different rows cannot share an encoding.
  std::string out;
  for (const auto& v : values) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
      out += 'i';
      out += std::to_string(*n);
      out += ';';
    } else {
      const auto& s = std::get<std::string>(v);
      out += 's';
      out += std::to_string(s.size());
      out += ':';
      out += s;
    }
  }
  return out;
}

// The values follow the order of `key_columns` and `rest_columns`, since they are bound by
// position.
struct Row {
  std::vector<DbValue> key, rest;
};

// A value of the other type gives an empty text here and 0 in `int_value`, rather than an
// exception.
std::string text_value(const DbValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}
std::int64_t int_value(const DbValue& v) {
  const auto* n = std::get_if<std::int64_t>(&v);
  return n ? *n : 0;
}

// One table as last written: every row by its identity (its key encoded),
// with its key and the fingerprint of its other columns.
struct TableState {
  std::string name;
  std::vector<std::string> key_columns, rest_columns;
  struct Written {
    std::vector<DbValue> key;
    std::string fingerprint;
  };
  // Must mirror the committed table: a row wrongly listed here would be skipped by `write`, and a
  // missing one would never be deleted.
  std::unordered_map<std::string, Written> written;
  DbStatement upsert, erase;

  // The upsert takes the key values followed by the rest, the erase only the key. For
  // "space_members" that is VALUES(?, ?, ?) over space, pos and user, and WHERE "space" = ?1 AND
  // "pos" = ?2.
  bool prepare(Db& db) {
    std::string columns, marks, where;
    int n = 0;
    for (const auto& c : key_columns) {
      columns += (n ? ", " : "") + sql_name(c);
      marks += (n ? ", ?" : "?");
      where += (n ? " AND " : "") + sql_name(c) + " = ?" + std::to_string(n + 1);
      ++n;
    }
    for (const auto& c : rest_columns) {
      columns += ", " + sql_name(c);
      marks += ", ?";
    }
    upsert = db.prepare("INSERT OR REPLACE INTO " + sql_name(name) + "(" + columns + ") VALUES(" + marks + ")");
    erase = db.prepare("DELETE FROM " + sql_name(name) + " WHERE " + where);
    return upsert.valid() && erase.valid();
  }
};

void add_row(std::unordered_map<std::string, Row>& rows, Row row) {
  // Encoded before the row is moved, which would empty its key. A second row with the same key
  // replaces the first.
  std::string identity = encode(row.key);
  rows[std::move(identity)] = std::move(row);
}

// Reads every row of `table`, in the order of its key, into what it holds
// (and `rows`); false on an error.
bool read_table(Db& db, TableState& table, std::vector<Row>* rows) {
  std::string columns, order;
  for (const auto& c : table.key_columns) {
    columns += (columns.empty() ? "" : ", ") + sql_name(c);
    order += (order.empty() ? "" : ", ") + sql_name(c);
  }
  for (const auto& c : table.rest_columns) columns += ", " + sql_name(c);
  auto select = db.prepare("SELECT " + columns + " FROM " + sql_name(table.name) + " ORDER BY " + order);
  if (!select.valid()) return false;
  const int keys = static_cast<int>(table.key_columns.size());
  const int rests = static_cast<int>(table.rest_columns.size());
  // Dropped only once the query is prepared. An error halfway leaves the map partly filled, so on
  // false the caller must not go on to write from it.
  table.written.clear();
  while (select.next()) {
    Row row;
    for (int i = 0; i < keys; ++i) row.key.push_back(select.value(i));
    for (int i = 0; i < rests; ++i) row.rest.push_back(select.value(keys + i));
    // Copies the key, because the row itself may still be moved to `rows` below.
    table.written[encode(row.key)] = {row.key, encode(row.rest)};
    if (rows) rows->push_back(std::move(row));
  }
  // `next` ends the loop both at the last row and on an error, and only this tells them apart.
  return !select.failed();
}

}  // namespace

// The prepared statements and the memory of what the database holds. It must be destroyed before
// the connection its statements belong to.
struct ServiceStore::Tables {
  std::vector<TableState> lists;  // in the order of LIST_TABLES
  TableState members, sessions, counters;
  std::unordered_set<std::int64_t> message_ids;  // the messages stored
  DbStatement message_upsert, message_erase;
  bool model_known = false;  // the model tables were read or written once

  // A change to what is held, made once the transaction commits.
  struct Change {
    // Points at a member of `Tables` or into `lists`, which is not resized after `open`.
    TableState* table;
    std::string identity;
    std::vector<DbValue> key;
    std::optional<std::string> fingerprint;  // none: the row was deleted
  };
  // Filled by `write`; `save` either applies it after the commit or clears it after a rollback.
  std::vector<Change> changes;

  // Writes the rows of `current` (by identity) that differ from what
  // `table` holds and deletes those no longer there.
  bool write(TableState& table, std::unordered_map<std::string, Row>& current) {
    for (auto& [identity, row] : current) {
      std::string fingerprint = encode(row.rest);
      auto it = table.written.find(identity);
      // An unchanged row costs no statement. List rows are keyed by position, so removing the
      // first of [a, b, c] rewrites positions 0 and 1 and deletes 2, while appending writes a
      // single row.
      if (it != table.written.end() && it->second.fingerprint == fingerprint) continue;
      std::vector<DbValue> values = row.key;
      values.insert(values.end(), row.rest.begin(), row.rest.end());
      if (!table.upsert.bind(values).run()) return false;
      changes.push_back({&table, identity, row.key, std::move(fingerprint)});
    }
    for (const auto& [identity, written] : table.written) {
      // `current` must therefore hold the whole table: a row left out of it is deleted.
      if (current.count(identity)) continue;
      if (!table.erase.bind(written.key).run()) return false;
      changes.push_back({&table, identity, written.key, std::nullopt});
    }
    return true;
  }

  // Call only after COMMIT. Applied earlier, a rollback would leave `written` describing rows the
  // database does not have, and later saves would skip them.
  void apply_changes() {
    for (auto& c : changes) {
      if (c.fingerprint) c.table->written[c.identity] = {std::move(c.key), std::move(*c.fingerprint)};
      else c.table->written.erase(c.identity);
    }
    changes.clear();
  }
};

ServiceStore::ServiceStore() = default;
// Defined here, where `Tables` is a complete type, as the owning pointer needs to delete it.
ServiceStore::~ServiceStore() = default;

bool ServiceStore::is_open() const { return db_ && db_->is_open() && tables_; }

fs::path ServiceStore::set_aside(const fs::path& dir) {
  // Made once, so that the database and its journals get the same suffix even if the second
  // changes meanwhile.
  const std::string suffix = ".unreadable-" + stamp();
  const fs::path aside = dir / (std::string(FILE_NAME) + suffix);
  std::error_code ec;
  fs::rename(dir / FILE_NAME, aside, ec);
  if (ec) return {};
  // SQLite looks for a database's journal under its name plus "-wal", so the ending stays last:
  // ".unreadable-100" goes with ".unreadable-100-wal". Failures here are ignored, as the database
  // itself has already moved.
  for (const char* journal : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(dir / (std::string(FILE_NAME) + journal), ignored))
      fs::rename(dir / (std::string(FILE_NAME) + journal), dir / (std::string(FILE_NAME) + suffix + journal), ignored);
  }
  return aside;
}

bool ServiceStore::open(const fs::path& dir, std::string& error) {
  // The old statements go first, then the connection they were prepared on.
  tables_.reset();
  db_ = std::make_unique<Db>();
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Takes the text by value, so the message is copied out of `db_` before `db_` is destroyed. The
  // statements are again released before the connection.
  auto fail = [&](std::string why) {
    error = std::move(why);
    tables_.reset();
    db_.reset();
    return false;
  };
  if (!db_->open(dir / FILE_NAME)) return fail(db_->error());
  // The version first: a newer version's file is left exactly as it is.
  int version = 0;
  {
    auto query = db_->prepare("PRAGMA user_version");
    if (!query.next()) return fail(db_->error());
    // SQLite reports 0 for a new file, which then runs through every migration.
    version = static_cast<int>(query.integer(0));
  }
  if (version > SCHEMA_VERSION) return fail("written by a newer version (schema " + std::to_string(version) + ")");
  // WAL: a commit is one append, and a writer killed mid-transaction leaves
  // the last committed one. NORMAL syncs at checkpoints only, which a killed
  // process cannot undo (a power cut can lose the newest commits, never the file).
  if (!db_->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;")) return fail(db_->error());
  // Each step commits its tables together with the new version number, so a failure leaves the
  // file at the last finished version and the next `open` resumes there. A file at version 1 runs
  // only step 2, which adds "voice_limits".
  for (int next = version + 1; next <= SCHEMA_VERSION; ++next) {
    const std::string sql =
        "BEGIN IMMEDIATE;" + migration(next) + "PRAGMA user_version = " + std::to_string(next) + ";COMMIT;";
    if (!db_->exec(sql)) {
      // Read before the ROLLBACK, which is a statement of its own and could replace the message.
      std::string why = db_->error();
      db_->exec("ROLLBACK");
      return fail("the schema could not be brought to version " + std::to_string(next) + ": " + why);
    }
  }

  tables_ = std::make_unique<Tables>();
  Tables& t = *tables_;
  for (const auto& spec : LIST_TABLES) {
    TableState state;
    state.name = spec.table;
    state.key_columns = {"pos"};
    for (const auto& c : spec.columns) state.rest_columns.push_back(c.name);
    // "data" must stay last: `load` takes it with `rest.back()`, and `save` appends it after the
    // columns.
    state.rest_columns.push_back("data");
    t.lists.push_back(std::move(state));
  }
  t.members.name = "space_members";
  t.members.key_columns = {"space", "pos"};
  t.members.rest_columns = {"user"};
  t.sessions.name = "sessions";
  t.sessions.key_columns = {"digest"};
  t.sessions.rest_columns = {"user"};
  t.counters.name = "counters";
  t.counters.key_columns = {"section"};
  t.counters.rest_columns = {"data"};
  // Preparing needs the tables to exist, so this comes after the migrations. The && chain stops at
  // the first failure, which leaves its error as the latest one.
  bool prepared = t.members.prepare(*db_) && t.sessions.prepare(*db_) && t.counters.prepare(*db_);
  for (auto& list : t.lists) prepared = prepared && list.prepare(*db_);
  t.message_upsert = db_->prepare(
      "INSERT OR REPLACE INTO \"messages\"(\"id\", \"room\", \"uid\", \"at\", \"data\") VALUES(?, ?, ?, ?, ?)");
  t.message_erase = db_->prepare("DELETE FROM \"messages\" WHERE \"id\" = ?1");
  if (!prepared || !t.message_upsert.valid() || !t.message_erase.valid()) return fail(db_->error());
  // Every service on a state folder keeps its sessions here; the model's
  // tables are read only by one that keeps its data (load).
  if (!read_table(*db_, t.sessions, nullptr)) return fail(db_->error());
  return true;
}

bool ServiceStore::has_community() {
  if (!is_open()) return false;
  // The row with the empty section holds the top of the document. A successful save with a model
  // writes it and one with sessions alone does not, so it shows that a community was stored.
  auto q = db_->prepare("SELECT 1 FROM \"counters\" WHERE \"section\" = ''");
  return q.next();
}

std::map<std::string, std::int64_t> ServiceStore::load_sessions() {
  std::map<std::string, std::int64_t> out;
  if (!is_open()) return out;
  auto q = db_->prepare("SELECT \"digest\", \"user\" FROM \"sessions\"");
  while (q.next()) out[q.text(0)] = q.integer(1);
  return out;
}

// Puts the document back together from the tables and hands it to the model only when every row
// could be read. After a failure `model_known` is not set here, so on a fresh store the next save
// reads the tables again before it writes.
bool ServiceStore::load(ServiceModel& model) {
  if (!is_open()) return false;
  Tables& t = *tables_;
  std::vector<Row> counters;
  if (!read_table(*db_, t.counters, &counters)) return false;
  json doc = json::object();
  for (const auto& row : counters) {
    // Parses without exceptions: broken text gives a discarded value, which is not an object and
    // ends the load.
    json part = json::parse(text_value(row.rest.at(0)), nullptr, false);
    if (!part.is_object()) return false;
    const std::string section = text_value(row.key.at(0));
    if (section.empty()) {
      // The top's fields are merged into the document itself, whereas a named section becomes one
      // object in it.
      for (auto& [key, value] : part.items()) doc[key] = std::move(value);
    } else {
      doc[section] = std::move(part);
    }
  }
  for (std::size_t i = 0; i < LIST_TABLES.size(); ++i) {
    const ListTable& spec = LIST_TABLES[i];
    std::vector<Row> rows;
    if (!read_table(*db_, t.lists[i], &rows)) return false;
    json list = json::array();
    for (const auto& row : rows) {
      json record = json::parse(text_value(row.rest.back()), nullptr, false);
      if (record.is_discarded()) return false;
      list.push_back(std::move(record));
    }
    // Tests the first character of the section name: an empty name puts the list at the top of the
    // document.
    json& part = *spec.section ? doc[spec.section] : doc;
    part[spec.field] = std::move(list);
  }
  std::vector<Row> members;
  if (!read_table(*db_, t.members, &members)) return false;
  std::map<std::int64_t, json> members_by_space;
  for (const auto& row : members) {
    // Rows come sorted by space and position, so appending restores the order of the members.
    json& list = members_by_space[int_value(row.key.at(0))];
    if (list.is_null()) list = json::array();
    list.push_back(int_value(row.rest.at(0)));
  }
  for (auto& space : doc["spaces"])
    if (space.is_object()) {
      // A space without member rows gets an empty list, so the field is present either way.
      auto it = members_by_space.find(int_of(space, "id"));
      space["members"] = it == members_by_space.end() ? json::array() : it->second;
    }

  json& messages = doc["messages"] = json::array();
  std::unordered_set<std::int64_t> ids;
  auto q = db_->prepare("SELECT \"id\", \"data\" FROM \"messages\" ORDER BY \"id\"");
  while (q.next()) {
    json record = json::parse(q.text(1), nullptr, false);
    if (!record.is_object()) return false;
    ids.insert(q.integer(0));
    messages.push_back(std::move(record));
  }
  if (q.failed() || !model.from_document(doc)) return false;
  // What was just read is already stored, so marks left from building the model would only cause
  // needless writes.
  model.changed_messages.clear();
  t.message_ids = std::move(ids);
  t.model_known = true;
  return true;
}

// Writes sessions and, unless `model` is null, the whole model in one transaction. On false the
// remembered state and the model's marks are kept, so the next call tries the same changes again.
bool ServiceStore::save(ServiceModel* model, const std::map<std::string, std::int64_t>& sessions) {
  if (!is_open()) return false;
  Tables& t = *tables_;
  t.changes.clear();
  // Takes the write lock at the start, so a competing writer is met here and not halfway through.
  if (!db_->exec("BEGIN IMMEDIATE")) return false;
  bool ok = true;
  std::vector<std::int64_t> added_ids, erased_ids;
  std::size_t message_rows = 0;

  {
    std::unordered_map<std::string, Row> rows;
    // The map is the complete set: a stored session missing from it is deleted.
    for (const auto& [digest, user] : sessions) add_row(rows, {{digest}, {user}});
    ok = t.write(t.sessions, rows);
  }

  if (ok && model && !t.model_known) {
    // The first save over tables that were not read (a fresh start over an
    // older community): learn what they hold so that it is replaced whole.
    for (auto& list : t.lists) ok = ok && read_table(*db_, list, nullptr);
    ok = ok && read_table(*db_, t.members, nullptr) && read_table(*db_, t.counters, nullptr);
    auto q = db_->prepare("SELECT \"id\" FROM \"messages\"");
    while (ok && q.next()) t.message_ids.insert(q.integer(0));
    ok = ok && !q.failed();
  }

  if (ok && model) {
    // The document is taken apart step by step: the sections come out of the top, the lists out of
    // the sections, and what remains goes to `counters`.
    json doc = model->to_document(false);
    std::map<std::string, json> rests;
    for (const char* section : SECTIONS)
      if (auto it = doc.find(section); it != doc.end() && it->is_object()) {
        rests[section] = std::move(*it);
        doc.erase(section);
      }
    rests[""] = std::move(doc);
    for (std::size_t i = 0; ok && i < LIST_TABLES.size(); ++i) {
      const ListTable& spec = LIST_TABLES[i];
      auto part = rests.find(spec.section);
      if (part == rests.end()) continue;
      json list = part->second.value(spec.field, json::array());
      // Taken out once copied, or the list would also be stored in `counters` and rewrite that row
      // at every change.
      part->second.erase(spec.field);
      const bool spaces = std::string_view(spec.table) == SPACES_TABLE;
      std::unordered_map<std::string, Row> rows, member_rows;
      if (list.is_array())
        for (std::size_t pos = 0; pos < list.size(); ++pos) {
          json& record = list[pos];
          if (spaces && record.is_object()) {
            // A space's members are rows of their own.
            const std::int64_t space = int_of(record, "id");
            const json& members = list_of(record, "members");
            for (std::size_t m = 0; m < members.size(); ++m)
              add_row(member_rows, {{space, static_cast<std::int64_t>(m)}, {column_value(members[m])}});
            // Removed after its rows are made and before the record is dumped, so a member joining
            // does not change the row of the space. `load` puts the field back.
            record.erase("members");
          }
          Row row{{static_cast<std::int64_t>(pos)}, {}};
          // The order must match `rest_columns` as set up in `open`: the listed columns, then the
          // dumped record.
          for (const auto& c : spec.columns) row.rest.push_back(column_of(record, c));
          row.rest.emplace_back(std::in_place_type<std::string>, dump(record));
          add_row(rows, std::move(row));
        }
      ok = t.write(t.lists[i], rows);
      // Written once the members of all spaces are collected, since `write` deletes the rows it is
      // not given.
      if (ok && spaces) ok = t.write(t.members, member_rows);
    }
    std::unordered_map<std::string, Row> counters;
    for (const auto& [section, rest] : rests) add_row(counters, {{section}, {dump(rest)}});
    ok = ok && t.write(t.counters, counters);

    // Messages: the marked ones, then any the count shows were added or
    // removed without a mark.
    std::unordered_map<std::int64_t, const ServiceMessage*> by_id;
    auto index_all = [&] {
      if (by_id.empty())
        for (const auto& m : model->messages) by_id[m.id] = &m;
    };
    // Until the index is built this scans from the end of the list, which is quick for recently
    // appended messages. The pointers stay valid because the save does not change
    // `model->messages`.
    auto find = [&](std::int64_t id) -> const ServiceMessage* {
      if (!by_id.empty()) {
        auto it = by_id.find(id);
        return it == by_id.end() ? nullptr : it->second;
      }
      for (auto it = model->messages.rbegin(); it != model->messages.rend(); ++it)
        if (it->id == id) return &*it;
      return nullptr;
    };
    auto write_message = [&](const ServiceMessage& m) {
      ++message_rows;
      return t.message_upsert.bind({m.id, m.room, m.uid, m.at, dump(ServiceModel::message_document(m))}).run();
    };
    // With more than 16 marks, one pass to build the index replaces a scan for each mark.
    if (model->changed_messages.size() > 16) index_all();
    std::unordered_set<std::int64_t>& stored = t.message_ids;
    auto note_added = [&](std::int64_t id) {
      // An id already stored is an edit and must not count as added, or the comparison of counts
      // below would be off.
      if (!stored.count(id) && std::find(added_ids.begin(), added_ids.end(), id) == added_ids.end())
        added_ids.push_back(id);
    };
    for (std::int64_t id : model->changed_messages) {
      if (!ok) break;
      // A marked message that exists is written, and one that is gone but stored is deleted. One
      // added and removed between two saves is neither, and needs no statement.
      if (const ServiceMessage* m = find(id)) {
        ok = write_message(*m);
        note_added(id);
      } else if (stored.count(id)) {
        ok = t.message_erase.bind({id}).run();
        ++message_rows;
        erased_ids.push_back(id);
      }
    }
    // With 10 stored, 2 added and 1 erased, the model should hold 11; another number starts the
    // full comparison. A count cannot reveal a changed text, so edits must be marked in
    // `changed_messages`.
    if (ok && stored.size() + added_ids.size() - erased_ids.size() != model->messages.size()) {
      index_all();
      for (const auto& m : model->messages)
        if (ok && !stored.count(m.id) && std::find(added_ids.begin(), added_ids.end(), m.id) == added_ids.end()) {
          ok = write_message(m);
          added_ids.push_back(m.id);
        }
      for (std::int64_t id : stored)
        if (ok && !by_id.count(id) && std::find(erased_ids.begin(), erased_ids.end(), id) == erased_ids.end()) {
          ok = t.message_erase.bind({id}).run();
          ++message_rows;
          erased_ids.push_back(id);
        }
    }
  }

  // A failed COMMIT is handled like a failed write: the transaction is rolled back and the
  // collected changes are dropped.
  if (!ok || !db_->exec("COMMIT")) {
    db_->exec("ROLLBACK");
    t.changes.clear();
    return false;
  }
  // Counted before `apply_changes`, which empties the list.
  rows_written_ = t.changes.size() + message_rows;
  t.apply_changes();
  if (model) {
    // The stored ids follow only now, for the same reason as `written`: before the commit they
    // might describe messages that were rolled back.
    for (std::int64_t id : added_ids) t.message_ids.insert(id);
    for (std::int64_t id : erased_ids) t.message_ids.erase(id);
    model->changed_messages.clear();
    t.model_known = true;
  }
  return true;
}

// ---------------- The earlier file and the uploads ----------------

LoadResult load_community(const fs::path& dir, ServiceModel& model) {
  const fs::path file = dir / COMMUNITY_FILE;
  std::error_code ec;
  // Kept apart from `unreadable`, so the caller can tell a fresh start from a file that exists but
  // cannot be used.
  if (!fs::exists(file, ec)) return LoadResult::missing;
  std::ifstream in(file, std::ios::binary);
  if (!in) return LoadResult::unreadable;
  std::stringstream text;
  text << in.rdbuf();
  const json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !model.from_document(doc)) return LoadResult::unreadable;
  return LoadResult::loaded;
}

fs::path set_aside_community(const fs::path& dir) { return move_aside(dir, COMMUNITY_FILE, ".unreadable-"); }
fs::path keep_imported_community(const fs::path& dir) { return move_aside(dir, COMMUNITY_FILE, ".imported-"); }

// Gives SHA-256 as 64 lowercase hex digits, or an empty string when the hash could not be
// computed, which callers must not take for a digest.
std::string session_digest(const std::string& token) {
  std::array<unsigned char, 32> out{};
  unsigned int size = 0;
  if (EVP_Digest(token.data(), token.size(), out.data(), &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0xAF becomes "af".
    hex.push_back(digits[out[i] >> 4]);
    hex.push_back(digits[out[i] & 15]);
  }
  return hex;
}

// Exactly 40 ASCII letters or digits. Without separators or dots, the id can only name an entry
// directly inside the media folder, so it must be checked before it becomes part of a path.
bool is_upload_id(std::string_view id) {
  if (id.size() != 40) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool save_upload(const fs::path& dir, const std::string& id, std::string_view bytes) {
  if (!is_upload_id(id)) return false;
  std::error_code ec;
  // The error is not examined: if the folder is missing, the write below fails and its result is
  // returned.
  fs::create_directories(dir / MEDIA_FOLDER, ec);
  return write_file_atomically(dir / MEDIA_FOLDER / id, bytes);
}

// A malformed id and a file that cannot be opened both give nothing, while an empty file gives an
// empty string.
std::optional<std::string> load_upload(const fs::path& dir, const std::string& id) {
  if (!is_upload_id(id)) return std::nullopt;
  std::ifstream in(dir / MEDIA_FOLDER / id, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
