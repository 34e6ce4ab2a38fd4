// Integer arithmetic that stops at the type's limits instead of wrapping: for
// values that come from the service or count without end.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

// The result type is the operands' common type; the sum or difference is
// computed exactly first, so mixed signs saturate the right way.
template <std::integral A, std::integral B, typename R = std::common_type_t<A, B>>
constexpr R saturating_add(A a, B b) {
  R out{};
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<R>::max() : std::numeric_limits<R>::min();
  return out;
}

template <std::integral A, std::integral B, typename R = std::common_type_t<A, B>>
constexpr R saturating_sub(A a, B b) {
  R out{};
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<R>::max() : std::numeric_limits<R>::min();
  return out;
}
