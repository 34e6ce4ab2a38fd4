// Forgetting secrets for good: the bytes are overwritten before the text is
// emptied or let go, so no password, code or key stays behind in freed memory.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// Overwrites `size` bytes at `data` with zeros, in a way the compiler keeps.
void wipe_bytes(void* data, std::size_t size);
// Overwrites the whole buffer of `text` (its capacity, not only its length)
// with zeros and empties it.
void wipe_secret(std::string& text);
// Overwrites and empties every string inside `value` (object keys aside).
void wipe_json_strings(nlohmann::json& value);
