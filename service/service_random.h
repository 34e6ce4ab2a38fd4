// Every token, key, id and code the loopback service hands out (session
// tokens, media keys, upload ids, invite codes, bot tokens, backup codes,
// recovery keys) comes from here: OpenSSL's CSPRNG, never a seeded
// pseudo-random generator whose state a few outputs give away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Letters and digits, the alphabet of tokens, keys and ids.
inline constexpr std::string_view RANDOM_ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// `length` characters drawn evenly from `alphabet` (1 to 256 distinct
// characters). Throws std::runtime_error when the CSPRNG cannot give
// bytes: nothing guessable is ever handed out in its place.
std::string random_text(std::size_t length, std::string_view alphabet = RANDOM_ALNUM);
