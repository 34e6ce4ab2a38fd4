// Tokens, keys and codes: every character of the alphabet equally likely,
// exactly the length asked for.
#include <gtest/gtest.h>

#include <map>

#include "service_random.h"

TEST(ServiceRandom, EveryCharacterOfTheAlphabetIsEquallyLikely) {
  // 57 letters: 256 is no multiple of it, so a plain byte % 57 would make
  // the first 28 letters a quarter more likely than the rest.
  for (std::string_view alphabet :
       {RANDOM_ALNUM, std::string_view("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"),
        std::string_view("ABCDEFGHJKLMNPQRSTUVWXYZ23456789")}) {
    constexpr std::size_t PER_LETTER = 10'000;
    const std::string drawn = random_text(alphabet.size() * PER_LETTER, alphabet);
    std::map<char, std::size_t> counts;
    for (char c : drawn) ++counts[c];
    EXPECT_EQ(counts.size(), alphabet.size()) << alphabet;
    for (char c : alphabet) {
      // Six standard deviations either side: never a false alarm, and far
      // inside the 25 % a modulo bias would add.
      EXPECT_NEAR(static_cast<double>(counts[c]), PER_LETTER, 600.0) << alphabet << " letter " << c;
    }
  }
}

TEST(ServiceRandom, TextHasTheAskedLengthInTheAlphabetOnly) {
  struct Case {
    std::size_t length;
    std::string_view alphabet;
  };
  const Case cases[] = {{0, RANDOM_ALNUM}, {1, RANDOM_ALNUM}, {48, RANDOM_ALNUM}, {1000, "ab"}, {5, "x"}};
  for (const auto& c : cases) {
    const std::string text = random_text(c.length, c.alphabet);
    EXPECT_EQ(text.size(), c.length);
    EXPECT_EQ(text.find_first_not_of(c.alphabet), std::string::npos) << text;
  }
  EXPECT_THROW(random_text(4, ""), std::invalid_argument);
}
