// Forgetting secrets for good: the bytes are overwritten before the text is
// emptied or let go, so no password, code or key stays behind in freed memory.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Overwrites the whole buffer of `text` (its capacity, not only its length)
// with zeros and empties it.
void wipe_secret(std::string& text);
// Overwrites and empties every string inside `value` (object keys aside).
void wipe_json_strings(nlohmann::json& value);
