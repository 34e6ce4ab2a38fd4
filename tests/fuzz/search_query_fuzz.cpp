// libFuzzer target for the message search's query editing: splitting at
// Unicode white space, trimming and the filter chips' tokens.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chat/search/search_query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  std::size_t word_bytes = 0;
  for (std::string_view word : split_unicode_words(query)) {
    if (word.empty()) std::abort();
    if (word.data() < query.data() || word.data() + word.size() > query.data() + query.size()) std::abort();
    word_bytes += word.size();
  }
  if (word_bytes > query.size()) std::abort();
  const std::string trimmed = trim_unicode_space(query);
  if (trimmed.size() > query.size() || trim_unicode_space(trimmed) != trimmed) std::abort();
  for (const SearchFilterChip& chip : SEARCH_FILTER_CHIPS) {
    const bool had = query_has_token(query, chip.token);
    const std::string toggled = toggle_query_token(query, chip.token);
    // A click on a chip always flips it, and a second click flips it back.
    if (query_has_token(toggled, chip.token) == had) std::abort();
    if (query_has_token(toggle_query_token(toggled, chip.token), chip.token) != had) std::abort();
  }
  return 0;
}
