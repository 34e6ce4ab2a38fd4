/*
 * Pins the lenient readers for JSON documents: a missing key or a value of the wrong type gives a
 * default and never throws. The lookups by id, voice room and role rest on the same integer rule,
 * so an id written as text or as a float counts as 0. The rest covers turning timestamps into
 * local calendar time, under a time zone set for the test so that results do not depend on the
 * machine.
 */
#include "base/json_access.h"

#include <gtest/gtest.h>

#include <ctime>

#include "base/scoped_time_zone.h"

using nlohmann::json;

// A number written with a point or an exponent parses as a float and is refused even when its
// value is whole, as 3.0 and 1e3 show. One past the signed maximum parses as unsigned and gives 0;
// it does not wrap to a negative id.
TEST(JsonAccess, IntegersAreReadOnlyFromWholeNumbersWithinTheSignedRange) {
  struct Case {
    const char* doc;
    std::int64_t expected;
  } cases[] = {
      {R"({"id": 3.0})", 0},
      {R"({"id": 18446744073709551615})", 0},
      {R"({"id": 9223372036854775807})", 9223372036854775807LL},
      {R"({"id": 9223372036854775808})", 0},
      {R"({"id": -9223372036854775808})", INT64_MIN},
      {R"({"id": -5})", -5},
      {R"({"id": "7"})", 0},
      {R"({"id": true})", 0},
      {R"({"id": null})", 0},
      {R"({"id": 1e3})", 0},
      {R"({"other": 4})", 0},
      {R"([{"id": 4}])", 0},
      {R"("id")", 0},
      {R"({"id": 42})", 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_i64(json::parse(c.doc), "id"), c.expected) << c.doc;
  }
}

// The fallback is the caller's and is returned as given, for a missing key, a float or a document
// that is null.
TEST(JsonAccess, MissingIntegerGivesTheCallersDefaultEvenWhenNegative) {
  json doc = json::parse(R"({"a": 1, "f": 2.5})");
  EXPECT_EQ(json_i64_or(doc, "missing", -17), -17);
  EXPECT_EQ(json_i64_or(doc, "f", -17), -17);
  EXPECT_EQ(json_i64_or(doc, "a", -17), 1);
  EXPECT_EQ(json_i64_or(json(), "a", 9), 9);
}

TEST(JsonAccess, OnlyStringsAreTextAndOnlyBooleansAreBooleans) {
  json doc = json::parse(R"({"s": "Привет", "n": 5, "b": true, "z": null, "arr": ["x"], "zero": 0})");
  EXPECT_EQ(json_str(doc, "s"), "Привет");
  EXPECT_EQ(json_str(doc, "n"), "");
  EXPECT_EQ(json_str(doc, "arr"), "");
  EXPECT_EQ(json_str(doc, "missing"), "");
  EXPECT_EQ(json_text(doc, "s"), "Привет");
  EXPECT_TRUE(json_bool_or(doc, "b", false));
  EXPECT_TRUE(json_bool_or(doc, "missing", true));
  // The number 0 is not read as false. Asking with both defaults proves it, since each one comes
  // back unchanged.
  EXPECT_FALSE(json_bool_or(doc, "zero", false));
  EXPECT_TRUE(json_bool_or(doc, "zero", true));
  EXPECT_TRUE(json_bool_or(doc, "s", true));
  EXPECT_FALSE(json_bool_or(json::array(), "b", false));
}

// The type is checked before the range: 300.0 lies within 20 to 1000 but gives the default 280. An
// integer too large for 64 signed bits also gives 280, not the upper bound, while the signed
// minimum is a valid integer and is clamped to 20.
TEST(JsonAccess, ClampedSettingKeysUseTheDefaultForNonIntegersAndClampTheRest) {
  struct Case {
    const char* doc;
    std::int64_t expected;
  } cases[] = {
      {R"({"hold": 5})", 20},
      {R"({"hold": 20})", 20},
      {R"({"hold": 1000})", 1000},
      {R"({"hold": 1001})", 1000},
      {R"({"hold": -9})", 20},
      {R"({"hold": 300.0})", 280},
      {R"({"hold": "300"})", 280},
      {R"({})", 280},
      {R"({"hold": 18446744073709551615})", 280},
      {R"({"hold": -9223372036854775808})", 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_i64_clamped(json::parse(c.doc), "hold", 280, 20, 1000), c.expected) << c.doc;
  }
}

// Ids go through the integer rule above, with visible effects: an entry without an id is found
// under 0, and one with 7.0 is not found under 7. For duplicates the first in the array wins. A
// list that is missing or not an array gives null.
TEST(JsonAccess, FindByIdReturnsACopyOfTheFirstMatchOrNull) {
  json state = json::parse(R"({
    "rooms": [{"id": 2, "name": "a"}, {"id": 5, "name": "first"}, {"id": 5, "name": "second"},
              {"name": "no id"}, {"id": 7.0, "name": "float id"}],
    "spaces": {"id": 5},
    "people": "5"
  })");
  EXPECT_EQ(json_str(find_by_id(state, "rooms", 5), "name"), "first");
  EXPECT_EQ(json_str(find_by_id(state, "rooms", 0), "name"), "no id");
  EXPECT_TRUE(find_by_id(state, "rooms", 7).is_null());
  EXPECT_TRUE(find_by_id(state, "rooms", 99).is_null());
  EXPECT_TRUE(find_by_id(state, "spaces", 5).is_null());
  EXPECT_TRUE(find_by_id(state, "people", 5).is_null());
  EXPECT_TRUE(find_by_id(state, "missing", 5).is_null());

  // The result is independent of the state, so changing it must leave the stored room as it was.
  json copy = find_by_id(state, "rooms", 2);
  copy["name"] = "changed";
  EXPECT_EQ(json_str(find_by_id(state, "rooms", 2), "name"), "a");
}

TEST(JsonAccess, VoiceMembersOfARoomAndPeopleInNoVoiceRoomAreCollected) {
  json people = json::parse(R"([
    {"id": 1, "voice": 10}, {"id": 2, "voice": 11}, {"id": 3}, {"id": 4, "voice": 10},
    {"id": 5, "voice": "10"}, {"id": 6, "voice": 10.0}
  ])");
  std::unordered_set<std::int64_t> in_room;
  collect_voice_member_ids(people, 10, in_room);
  EXPECT_EQ(in_room, (std::unordered_set<std::int64_t>{1, 4}));

  // Room 0 stands for no voice room. It matches a person without the key (3) and also those whose
  // value is text or a float (5 and 6), because these read as 0.
  std::unordered_set<std::int64_t> nowhere;
  collect_voice_member_ids(people, 0, nowhere);
  EXPECT_EQ(nowhere, (std::unordered_set<std::int64_t>{3, 5, 6}));

  std::unordered_set<std::int64_t> none;
  collect_voice_member_ids(json::object(), 10, none);
  EXPECT_TRUE(none.empty());
}

// Both the space and the member must match: gid 2 and uid 8 are left out. The repeated role 100
// collapses in the set.
TEST(JsonAccess, RolesOfAMemberAreCollectedForTheCurrentSpaceOnly) {
  json badges = json::parse(R"([
    {"gid": 1, "uid": 7, "role_id": 100}, {"gid": 1, "uid": 7, "role_id": 101},
    {"gid": 2, "uid": 7, "role_id": 200}, {"gid": 1, "uid": 8, "role_id": 300},
    {"gid": 1, "uid": 7, "role_id": 100}
  ])");
  std::unordered_set<std::int64_t> roles;
  collect_member_role_ids(badges, 1, 7, roles);
  EXPECT_EQ(roles, (std::unordered_set<std::int64_t>{100, 101}));
}

// In these zone strings the sign is reversed: MSK-3 lies three hours ahead of UTC, so its offset
// is +10800 seconds. A timestamp that is missing or is text counts as 0, which is the epoch in
// local time, 03:00 in that zone. Negative timestamps must round down to the previous day: -1 is
// 23:59:59 on 31 December 1969.
TEST(JsonAccess, TimestampsBecomeLocalDateAndTime) {
  struct Case {
    const char* zone;
    const char* doc;
    LocalDateTime expected;
  } cases[] = {
      {"UTC0", R"({})", {1970, 1, 1, 0, 0, 0, 0}},
      {"UTC0", R"({"at": 1700000000})", {2023, 11, 14, 22, 13, 20, 0}},
      {"MSK-3", R"({"at": 1700000000})", {2023, 11, 15, 1, 13, 20, 3 * 3600}},
      {"MSK-3", R"({"at": "1700000000"})", {1970, 1, 1, 3, 0, 0, 3 * 3600}},
      {"UTC0", R"({"at": -1})", {1969, 12, 31, 23, 59, 59, 0}},
      {"UTC0", R"({"at": -86400})", {1969, 12, 31, 0, 0, 0, 0}},
      // Central European rules: summer time in July, standard time in January.
      {"CET-1CEST,M3.5.0,M10.5.0/3", R"({"at": 1720000000})", {2024, 7, 3, 11, 46, 40, 7200}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", R"({"at": 1704067200})", {2024, 1, 1, 1, 0, 0, 3600}},
      // Far past and future years still use the zone's rules of a year it covers.
      {"CET-1CEST,M3.5.0,M10.5.0/3", R"({"at": -62135596800})", {1, 1, 1, 1, 0, 0, 3600}},
      {"UTC0", R"({"at": 253402300799})", {9999, 12, 31, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    // Set before the conversion and held for the length of one case, so the next row starts with
    // its own zone.
    ScopedTimeZone zone(c.zone);
    LocalDateTime got = read_at_timestamp(json::parse(c.doc));
    EXPECT_EQ(got, c.expected) << c.zone << " " << c.doc << " -> " << got.year << "-" << got.month << "-" << got.day
                               << " " << got.hour << ":" << got.minute << ":" << got.second << " off "
                               << got.utc_offset_seconds;
  }
}

// The extremes of the signed range have no calendar date, so the present moment stands in for
// them. The comparison stops at the day because seconds pass between the two clock readings.
TEST(JsonAccess, TimestampsBeyondTheCalendarGiveTheCurrentTime) {
  ScopedTimeZone zone("UTC0");
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  LocalDateTime expected = local_date_time(now);
  for (const char* doc : {R"({"at": 9223372036854775807})", R"({"at": -9223372036854775808})"}) {
    LocalDateTime got = read_at_timestamp(json::parse(doc));
    EXPECT_EQ(got.year, expected.year) << doc;
    EXPECT_EQ(got.month, expected.month) << doc;
    EXPECT_EQ(got.day, expected.day) << doc;
  }
  // Just inside the calendar is a real date, not the current one.
  LocalDateTime edge = local_date_time(days_from_civil(262143, 12, 31) * 86400);
  // Years 262143 and -262144 are the outermost that still convert; day numbers are multiplied by
  // 86400 to get timestamps.
  EXPECT_EQ(edge.year, 262143);
  EXPECT_EQ(local_date_time(days_from_civil(-262144, 1, 1) * 86400).year, -262144);
}

// Fields are padded to two digits, "%%" gives a single percent sign, and an unknown code such as
// "%q" is copied unchanged.
TEST(JsonAccess, LocalTimesFormatLikeMessageHeaders) {
  LocalDateTime t{2023, 11, 5, 7, 3, 9, 0};
  EXPECT_EQ(format_local_time(t, "%d.%m %H:%M"), "05.11 07:03");
  EXPECT_EQ(format_local_time(t, "%d.%m.%Y %H:%M:%S"), "05.11.2023 07:03:09");
  EXPECT_EQ(format_local_time(t, "%y 100%% %q"), "23 100% %q");
}

// Day 0 is 1 January 1970. The values sit where the arithmetic changes: -719468 is 1 March of year
// 0, where a 400-year era begins; 59 is 1 March 1970, just after a February of 28 days; 11016 is
// the leap day of 2000. The largest lie some 260,000 years from the epoch on both sides.
TEST(JsonAccess, CivilDaysRoundTripAcrossEras) {
  for (std::int64_t days : {-719468LL, -1LL, 0LL, 59LL, 60LL, 11016LL, 2932896LL, 95000000LL, -95000000LL}) {
    std::int64_t y = 0;
    int m = 0, d = 0;
    civil_from_days(days, y, m, d);
    EXPECT_EQ(days_from_civil(y, m, d), days);
  }
  EXPECT_EQ(days_from_civil(2000, 2, 29), 11016);
}
