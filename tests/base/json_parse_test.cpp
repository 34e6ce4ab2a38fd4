/*
 * Holds parse_json_bounded to its depth limit and to strict JSON, and json_memory_estimate to
 * lower bounds. The two text builders give inputs of exactly known nesting, so the limit is tried
 * at its value and one past it. Accepted texts must equal what the library's own parser makes of
 * them.
 */
#include "base/json_parse.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace {
// Depth 2 around "x" gives [[x]]; with nothing inside, the innermost array is empty.
std::string nested_arrays(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// Depth 2 gives {"a":{"a":1}}: the innermost value is a number, which adds no level.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}
}  // namespace

TEST(JsonParse, AcceptsUpToTheDepthLimitAndRefusesBeyondAndInvalidText) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"a message", R"({"t":"post","post":{"id":1,"reactions":[{"emoji":"👍","uid":2}]}})", true},
      {"white space around", " \n{\"t\":\"pong\"}\r\n ", true},
      {"a bare scalar", "42", true},
      {"arrays at the limit", nested_arrays(MAX_JSON_DEPTH), true},
      {"arrays one beyond", nested_arrays(MAX_JSON_DEPTH + 1), false},
      {"objects at the limit", nested_objects(MAX_JSON_DEPTH), true},
      {"objects one beyond", nested_objects(MAX_JSON_DEPTH + 1), false},
      {"deep inside a record", "{\"t\":\"post\",\"post\":{\"body\":" + nested_arrays(MAX_JSON_DEPTH) + "}}", false},
      {"unclosed", "{\"t\":", false},
      {"text after the value", "{} {}", false},
      {"invalid UTF-8 in a string", "\"\xC3\x28\"", false},
      {"number beyond any double", "1e99999", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = parse_json_bounded(c.text);
    EXPECT_EQ(value.has_value(), c.accepted);
    // json::parse throws on invalid text, so it is called for accepted cases only.
    if (value) {
      EXPECT_EQ(*value, json::parse(c.text));
    }
  }
}

TEST(JsonParse, AFrameOf400KilobytesNested200000DeepIsRefusedWithoutACrash) {
  const std::string frame = "{\"t\":\"state\",\"people\":" + nested_arrays(200'000) + "}";
  ASSERT_GT(frame.size(), 400'000u);
  EXPECT_FALSE(parse_json_bounded(frame));
  // Unclosed, as a frame cut short would be.
  EXPECT_FALSE(parse_json_bounded(std::string(200'000, '{')));
  // A second '{' is already a syntax error, as a key must follow the first; a run of '[' stays
  // valid syntax, so here the depth itself must stop the parser.
  EXPECT_FALSE(parse_json_bounded(std::string(200'000, '[')));
}

TEST(JsonParse, TheMemoryEstimateGrowsWithWhatTheValueHolds) {
  const json small = json::parse(R"({"t":"pong"})");
  json many = json::array();
  for (int i = 0; i < 10'000; ++i) many.push_back(json::array());
  const json text = json(std::string(100'000, 'x'));
  EXPECT_LT(json_memory_estimate(small), 512u);
  EXPECT_GE(json_memory_estimate(many), 10'000 * sizeof(json));
  EXPECT_GE(json_memory_estimate(text), 100'000u);
  // Deep values are walked without recursion.
  json deep = json::array();
  json* at = &deep;
  // Each array gets a single element, so its storage does not move again and the pointer into it
  // stays good.
  for (int i = 0; i < 100'000; ++i) at = &at->emplace_back(json::array());
  EXPECT_GE(json_memory_estimate(deep), 100'000 * sizeof(json));
}
