// The one reader of JSON text that comes from outside the program: service
// messages, settings.json and every other stored document. Copying, comparing
// and writing a JSON value recurse once per level, so a document nested deeper
// than anything the client exchanges would overflow the stack of whichever
// thread touches it next; it is refused here, like any other invalid text,
// before a value exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// Arrays and objects inside each other. The deepest documents the client
// reads (a bot record's command list inside the state, a reaction inside a
// message inside a page) stay under ten levels.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

struct JsonReadLimits {
  std::size_t max_depth = MAX_JSON_DEPTH;
  // Values of any kind, counted as they are read; each costs tens of bytes
  // in memory whatever its text, so this bounds what a document can take.
  std::size_t max_values = SIZE_MAX;
};

// The value of `text` (white space around it allowed); none when it is not
// valid JSON or goes beyond a limit. Never throws.
std::optional<nlohmann::json> parse_json_bounded(std::string_view text, const JsonReadLimits& limits = {});

// A rough count of the bytes a value holds in memory (nodes, strings,
// containers), found without recursion; for budgets, not for accounting.
std::size_t json_memory_estimate(const nlohmann::json& value);
