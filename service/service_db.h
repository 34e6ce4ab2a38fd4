// A thin owner of one SQLite connection and its prepared statements, for the
// service's store. Every value reaches SQL as a bound parameter, never as
// text spliced into a statement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One column's value as the store writes and reads it.
using DbValue = std::variant<std::int64_t, std::string>;

class DbStatement {
 public:
  DbStatement() = default;
  DbStatement(sqlite3* db, std::string_view sql);
  ~DbStatement();
  DbStatement(DbStatement&& other) noexcept;
  DbStatement& operator=(DbStatement&& other) noexcept;
  DbStatement(const DbStatement&) = delete;
  DbStatement& operator=(const DbStatement&) = delete;

  bool valid() const { return stmt_ != nullptr; }
  // Binds the values to ?1, ?2, ... in order.
  DbStatement& bind(const std::vector<DbValue>& values);
  DbStatement& bind(int index, const DbValue& value);
  // Runs a statement that answers no rows; false on an error.
  bool run();
  // Steps to the next row; false at the end or on an error (see failed()).
  bool next();
  bool failed() const { return failed_; }
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  // An integer column as a number, anything else as its text.
  DbValue value(int column) const;

 private:
  void reset();
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Opens (creating) the file; false with `error()` set when it cannot.
  bool open(const std::filesystem::path& file);
  bool is_open() const { return db_ != nullptr; }
  void close();
  // Runs statements that take no parameters (the schema, pragmas).
  bool exec(const std::string& sql);
  DbStatement prepare(std::string_view sql);
  std::string error() const;

 private:
  sqlite3* db_ = nullptr;
};
