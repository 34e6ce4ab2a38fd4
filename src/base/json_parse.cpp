/*
 * Runs the library's SAX parser with a handler that counts values and nesting before passing each
 * event on to the library's own DOM builder. An event over a limit is answered with false, which
 * ends the parse at that point, and the partly built value is thrown away. The size estimate works
 * on a finished value and keeps its own stack instead of recursing.
 */
#include "base/json_parse.h"

#include <vector>

namespace {
using Json = nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the value as the library does and stops the parse at the first
// array or object that would nest too deep.
class BoundedBuilder {
 public:
  // The false turns off exceptions in the DOM builder: a syntax error is recorded there and shows
  // up through is_errored.
  BoundedBuilder(Json& root, const JsonReadLimits& limits) : dom_(root, false), limits_(limits) {}

  bool null() { return count() && dom_.null(); }
  bool boolean(bool v) { return count() && dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return count() && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return count() && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return count() && dom_.number_float(v, s); }
  bool string(Json::string_t& v) { return count() && dom_.string(v); }
  bool binary(Json::binary_t& v) { return count() && dom_.binary(v); }
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  // A key is not counted, only the value after it, so {"a":1} counts as two values.
  bool key(Json::string_t& v) { return dom_.key(v); }
  bool end_object() {
    // Matches the increment in enter; an end event comes only after a start that was accepted, so
    // the depth cannot drop below zero.
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return dom_.parse_error(at, token, e);
  }

  bool refused() const { return beyond_limits_ || dom_.is_errored(); }

 private:
  bool count() {
    // With max_values 3, [1,2] passes (the array and two numbers) and [1,2,3] stops at the 3.
    if (++values_ <= limits_.max_values) return true;
    beyond_limits_ = true;
    return false;
  }
  bool enter() {
    if (!count()) return false;
    if (++depth_ <= limits_.max_depth) return true;
    beyond_limits_ = true;
    return false;
  }

  DomBuilder dom_;
  JsonReadLimits limits_;
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
  bool beyond_limits_ = false;
};
}  // namespace

std::optional<Json> parse_json_bounded(std::string_view text, const JsonReadLimits& limits) {
  Json value;
  BoundedBuilder builder(value, limits);
  bool complete = false;
  try {
    // The parser is strict by default, so text left over after the value fails too. The catch
    // covers what can still be thrown, such as a failed allocation.
    complete = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (...) {
    return std::nullopt;
  }
  if (!complete || builder.refused() || value.is_discarded()) return std::nullopt;
  return value;
}

std::size_t json_memory_estimate(const Json& value) {
  // A node, plus what a map or vector keeps per element and per allocation.
  constexpr std::size_t NODE = sizeof(Json);
  constexpr std::size_t MAP_ENTRY = 64;
  constexpr std::size_t ALLOCATION = 32;
  std::size_t total = 0;
  // Holds pointers into the value, which must not change during the walk. For example, [1,2] comes
  // to three NODE plus one ALLOCATION.
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* v = pending.back();
    pending.pop_back();
    total += NODE;
    switch (v->type()) {
      case Json::value_t::string:
        total += ALLOCATION + v->get_ref<const std::string&>().capacity();
        break;
      case Json::value_t::binary:
        total += ALLOCATION + v->get_binary().capacity();
        break;
      case Json::value_t::array:
        total += ALLOCATION;
        for (const Json& item : *v) pending.push_back(&item);
        break;
      case Json::value_t::object:
        total += ALLOCATION;
        for (auto it = v->begin(); it != v->end(); ++it) {
          total += MAP_ENTRY + it.key().capacity();
          pending.push_back(&it.value());
        }
        break;
      default:
        break;
    }
  }
  return total;
}
