/*
 * Runs the list orderings on small hand-made inputs and compares the whole resulting order, so
 * ties and malformed values are checked along with the sort keys. Room and people lists are JSON
 * arrays that items() turns into vectors; they are sorted in place, and ids() reduces them to
 * their ids for comparison. The overlay and switcher tests use local structs instead and pass
 * accessor lambdas, so those sorts depend on no particular row type. The last test orders floats,
 * including NaNs and signed zeros.
 */
#include "ui/sort_orders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_access.h"

using nlohmann::json;

namespace {
// The text must hold a JSON array, whose elements are copied out in document order. That order
// matters, because the tie checks compare against it.
std::vector<json> items(const char* doc) {
  json list = json::parse(doc);
  return std::vector<json>(list.begin(), list.end());
}
std::vector<std::int64_t> ids(const std::vector<json>& list) {
  std::vector<std::int64_t> out;
  for (const json& item : list) out.push_back(json_i64(item, "id"));
  return out;
}
}  // namespace

TEST(SortOrders, RoomsWithoutCategoryComeFirstAndEqualCategoriesKeepTheServersOrder) {
  auto rooms = items(R"([
    {"id": 1, "category": "Голос"}, {"id": 2}, {"id": 3, "category": "Beta"}, {"id": 4, "category": "Голос"},
    {"id": 5, "category": 7}, {"id": 6, "category": "Alpha"}, {"id": 7, "category": ""}
  ])");
  sort_by_category(rooms);
  // Rooms 2, 5 and 7 (category missing, a number, an empty string) form one leading group in input
  // order. Then come Alpha and Beta, then the Cyrillic name, whose two rooms stay as 1, 4.
  EXPECT_EQ(ids(rooms), (std::vector<std::int64_t>{2, 5, 7, 6, 3, 1, 4}));
}

TEST(SortOrders, RaisedHandsComeInTheOrderTheyWentUp) {
  auto people = items(R"([{"id": 1, "hand": 30}, {"id": 2, "hand": 10}, {"id": 3}, {"id": 4, "hand": 10}])");
  sort_by_hand(people);
  // Person 3 has no hand value and precedes even the smallest one; 2 and 4 tie at 10 and keep
  // their input order.
  EXPECT_EQ(ids(people), (std::vector<std::int64_t>{3, 2, 4, 1}));
}

TEST(SortOrders, OneIdFirstThenAscendingOrKeptInPlace) {
  std::vector<std::int64_t> members{9, 4, 7, 1};
  sort_ids_first_then_ascending(members, 7);
  EXPECT_EQ(members, (std::vector<std::int64_t>{7, 1, 4, 9}));
  // 42 is not in the list, so nothing is pulled forward or inserted and the result is plainly
  // ascending.
  sort_ids_first_then_ascending(members, 42);
  EXPECT_EQ(members, (std::vector<std::int64_t>{1, 4, 7, 9}));
  std::vector<std::int64_t> listed{9, 4, 7, 1};
  move_id_to_front(listed, 7);
  // Unlike the sort above, the remaining ids 9, 4, 1 keep their relative order.
  EXPECT_EQ(listed, (std::vector<std::int64_t>{7, 9, 4, 1}));
}

TEST(SortOrders, SwitcherPutsFavouritesThenUnreadFirst) {
  struct Entry {
    int id;
    bool favourite, unread;
  };
  std::vector<Entry> entries{{1, false, false}, {2, true, false}, {3, false, true},
                             {4, true, true},   {5, false, true}, {6, true, false}};
  sort_favourites_then_unread(
      entries, [](const Entry& e) { return e.favourite; }, [](const Entry& e) { return e.unread; });
  std::vector<int> order;
  for (const Entry& e : entries) order.push_back(e.id);
  // Four groups come out: both flags (4), favourite alone (2, 6), unread alone (3, 5), neither
  // (1). Input order holds inside a group.
  EXPECT_EQ(order, (std::vector<int>{4, 2, 6, 3, 5, 1}));
}

TEST(SortOrders, OverlayKeepsOwnRowFirstAndCutsSilentRowsOverTheLimit) {
  struct Row {
    std::int64_t id;
    bool speaking;
  };
  auto id_of = [](const Row& r) { return r.id; };
  auto speaking = [](const Row& r) { return r.speaking; };
  auto order = [](const std::vector<Row>& rows) {
    std::vector<std::int64_t> out;
    for (const Row& r : rows) out.push_back(r.id);
    return out;
  };
  std::vector<Row> few{{9, false}, {5, true}, {3, false}};
  order_overlay_rows(few, 5, 6, id_of, speaking);
  // Three rows are within the limit of 6, so speaking has no effect: own id 5 leads and the others
  // ascend.
  EXPECT_EQ(order(few), (std::vector<std::int64_t>{5, 3, 9}));

  std::vector<Row> many{{9, true}, {5, false}, {3, false}, {7, true}, {2, false}};
  order_overlay_rows(many, 5, 3, id_of, speaking);
  // Five rows exceed the limit of 3. Speaking rows 7 and 9 go ahead of the silent own row 5, which
  // still outranks silent 2 and 3, and those two are cut.
  EXPECT_EQ(order(many), (std::vector<std::int64_t>{7, 9, 5}));
}

TEST(SortOrders, SamplesSortInIeeeTotalOrder) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> samples{1.0f, -0.0f, nan, -inf, 0.0f, -nan, inf, -2.5f};
  sort_total_order(samples);
  ASSERT_EQ(samples.size(), 8u);
  // NaN compares unequal even to itself and -0.0f == 0.0f is true, so these positions are checked
  // through isnan and signbit.
  EXPECT_TRUE(std::isnan(samples[0]) && std::signbit(samples[0]));
  EXPECT_EQ(samples[1], -inf);
  EXPECT_EQ(samples[2], -2.5f);
  EXPECT_TRUE(samples[3] == 0.0f && std::signbit(samples[3]));
  EXPECT_TRUE(samples[4] == 0.0f && !std::signbit(samples[4]));
  EXPECT_EQ(samples[5], 1.0f);
  EXPECT_EQ(samples[6], inf);
  EXPECT_TRUE(std::isnan(samples[7]) && !std::signbit(samples[7]));
}
