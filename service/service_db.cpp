/*
 * Wraps SQLite's C API so that a connection and its prepared statements free themselves. Db opens
 * the file and prepares statements; DbStatement binds values, then steps with run() for a write or
 * next() in a loop for rows. Errors throw nothing: a failed prepare, bind or step sets failed_,
 * and run() and next() then return false until the list form of bind() starts the statement
 * afresh.
 */
#include "service_db.h"

#include <sqlite3.h>

DbStatement::DbStatement(sqlite3* db, std::string_view sql) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    failed_ = true;
  }
}
DbStatement::~DbStatement() { sqlite3_finalize(stmt_); }
// The source gives up its handle, so only one of the two finalizes it; finalizing null does
// nothing.
DbStatement::DbStatement(DbStatement&& other) noexcept : stmt_(other.stmt_), failed_(other.failed_) {
  other.stmt_ = nullptr;
}
DbStatement& DbStatement::operator=(DbStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    failed_ = other.failed_;
    other.stmt_ = nullptr;
  }
  return *this;
}

void DbStatement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

DbStatement& DbStatement::bind(int index, const DbValue& value) {
  if (!stmt_) return *this;
  int rc;
  if (const auto* n = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *n);
  } else {
    const std::string& s = std::get<std::string>(value);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone by the time
    // the statement runs.
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) failed_ = true;
  return *this;
}

// Makes a used statement ready again: SQLite refuses to bind one that is mid-run, so the reset
// comes first. An earlier error is forgotten, unless the prepare itself failed.
DbStatement& DbStatement::bind(const std::vector<DbValue>& values) {
  reset();
  failed_ = !stmt_;
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

bool DbStatement::run() {
  if (!stmt_ || failed_) return false;
  const int rc = sqlite3_step(stmt_);
  // Ends the run at once, so a finished write doesn't stay open; the bindings survive a reset.
  sqlite3_reset(stmt_);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) failed_ = true;
  return !failed_;
}

bool DbStatement::next() {
  if (!stmt_ || failed_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) failed_ = true;
  // Reset at the end as well, so one more next() would start over from the first row.
  sqlite3_reset(stmt_);
  return false;
}

std::int64_t DbStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string DbStatement::text(int column) const {
  // The text is fetched before its size, because the fetch may convert the value and change its
  // length. SQL NULL gives an empty string.
  const auto* bytes = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

DbValue DbStatement::value(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_INTEGER) return integer(column);
  return text(column);
}

Db::~Db() { close(); }

bool Db::open(const std::filesystem::path& file) {
  close();
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return false;  // db_ stays set so that error() can tell why; close() frees it
  }
  // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  return true;
}

void Db::close() {
  // The v2 close tolerates statements that still exist: SQLite frees the connection once the last
  // is finalized.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Db::exec(const std::string& sql) {
  return db_ && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

DbStatement Db::prepare(std::string_view sql) { return DbStatement(db_, sql); }

std::string Db::error() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }
