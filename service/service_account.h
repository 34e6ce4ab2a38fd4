// The loopback service's accounts and people: the second factor (TOTP codes
// with SHA-1, 6 digits and 30-second steps from a Base32 secret, backup
// codes), the recovery key, password changes, profiles and per-space
// profiles, creating and joining spaces, friends, blocks and group
// conversations. The connection code hands the signed-in requests here and
// carries out what the outcome asks for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_model.h"

inline constexpr int TOTP_STEP_SECONDS = 30;
inline constexpr int TOTP_DIGITS = 6;
inline constexpr std::int64_t TOTP_SETUP_SECONDS = 600;
inline constexpr std::size_t BACKUP_CODE_COUNT = 10;
inline constexpr std::size_t RECOVERY_KEY_CHARS = 32;

// What one request asks of the connections, in this order.
struct AccountOutcome {
  std::vector<nlohmann::json> replies;  // to the asking connection
  std::vector<std::int64_t> refresh;    // these users get a fresh "state" (then the replies)
  std::vector<std::pair<std::vector<std::int64_t>, nlohmann::json>> to_users;
  bool end_sessions = false;    // forget every token of the asker
  bool secret_refused = false;  // a wrong password or code was tried (throttled by the caller)
  bool changed = false;         // the model changed: keep it
};

// The refusal of a right password that still needs its second factor.
inline constexpr const char* SECOND_FACTOR_NEEDED = "Введите код 2FA из приложения или резервный код";

// The account requests that check a password or a code.
bool account_request_checks_secret(const std::string& type);

// Handles the account, profile, space, friend and group requests of the
// signed-in `uid`; false for any other type.
bool handle_account_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& message, std::int64_t now,
                            AccountOutcome& out);

// What people show of themselves while online: the availability they chose
// (0 online, 1 away, 2 do not disturb, 3 invisible) and the game they play.
// Kept in memory only, like the connections.
struct ServicePresence {
  std::map<std::int64_t, std::int64_t> modes;
  std::map<std::int64_t, std::string> games;
};
// A game's label is cut to this many characters, as the client cuts it.
inline constexpr std::size_t ACTIVITY_CHARS = 40;

// "availability" and "activity" of the signed-in `uid`; false for any other
// type. True means everyone's presence list must go out again.
bool handle_presence_request(ServicePresence& presence, std::int64_t uid, const nlohmann::json& message);
// The availability a sign-in, resume or recovery carries as "mode".
void note_sign_in_mode(ServicePresence& presence, std::int64_t uid, const nlohmann::json& request);
// The last connection of `uid` ended: the game is no longer played.
void forget_activity(ServicePresence& presence, std::int64_t uid);
// Adds "mode" and "game" to the presence entry of `uid`.
void add_presence_entry(const ServicePresence& presence, std::int64_t uid, nlohmann::json& entry);
// Whether `viewer` sees `uid` in the presence list: an invisible person is
// listed only to themselves, or while in a voice room (where they are heard).
bool shows_presence(const ServicePresence& presence, std::int64_t uid, std::int64_t viewer, std::int64_t voice_room);

// The second step of a sign-in or a recovery: empty when the user has no
// second factor, or `otp` is the current code (not used before) or an unused
// backup code (used up now); else the refusal, which names the code.
std::string second_factor_refusal(ServiceUser& user, const std::string& otp, std::int64_t now);

// The TOTP code of a Base32 secret at `now`; empty when the secret does not decode.
std::string totp_code(const std::string& base32_secret, std::int64_t now);

// "security" of the state: "mfa", "backups", "recovery".
nlohmann::json security_of(const ServiceUser& user);

// The stored form of what this file adds to a person and to the community.
nlohmann::json account_document(const ServiceUser& user);
void read_account_document(const nlohmann::json& document, ServiceUser& user);
nlohmann::json people_document(const ServiceModel& model);
void read_people_document(const nlohmann::json& document, ServiceModel& model);
