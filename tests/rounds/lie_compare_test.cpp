// Telling a Lie Detector submission that is the truth in other clothes from a
// real lie: the truth written another way must be caught, and a lie that only
// looks close to the truth must still be taken.
#include <gtest/gtest.h>

#include "server/rounds/lie_compare.h"

namespace ploverly::testkit {
namespace {

// One pair to compare. The why text is printed on failure, which matters because some pairs look
// the same on screen and differ only by an invisible character.
struct Case {
  const char* lie;
  const char* truth;
  const char* why;
};

// Rows cover the ways a text can differ without changing its meaning: invisible characters, case,
// punctuation, articles, plurals, accents, spelling and numbers. Some rows need several at once:
// "ice-creams" matches "ice cream" only if both the hyphen and the plural are dealt with.
TEST(LieCompare, TheTruthWrittenAnotherWayIsTheTruth) {
  // Invisible and accented characters are written as escapes so that they can be seen in the
  // source. Either side may hold the longer form, as in "guinea pig" against "guinea pigs", so the
  // comparison cannot tidy the lie alone.
  const Case cases[] = {
      {"brain", "brain", "the same text"},
      {"  BRAIN ", "brain", "case and spaces around"},
      {"b\u200brain", "brain", "a zero-width space inside"},
      {"\ufeffbr\u00adain\u2060", "brain", "a byte-order mark, a soft hyphen and a word joiner"},
      {"br\u200dain", "brain", "a zero-width joiner between letters"},
      {"brain.", "brain", "a full stop"},
      {"\u201cbrain!\u201d", "brain", "curly quotes and an exclamation mark"},
      {"the brain", "brain", "a leading article"},
      {"A flamboyance", "flamboyance", "a leading \"a\""},
      {"an owl", "owl", "a leading \"an\""},
      {"brains", "brain", "a plural s"},
      {"boxes", "box", "a plural es"},
      {"berries", "berry", "a plural ies"},
      {"potatoes", "potato", "a plural oes"},
      {"frisbees", "frisbee", "a plural of a word ending in e"},
      {"flying discs", "flying disc", "a plural at the end of two words"},
      {"guinea pig", "guinea pigs", "the truth is the plural"},
      {"dog's", "dogs", "an apostrophe"},
      {"cafe", "caf\u00e9", "an accent in the truth"},
      {"cafe\u0301", "cafe", "a combining accent"},
      {"\u00c9CLAIR", "eclair", "an accented capital"},
      {"forced labor", "forced labour", "American spelling of labour"},
      {"colors", "colours", "American spelling, plural"},
      {"center", "centre", "-re against -er"},
      {"gray", "grey", "a word of its own"},
      {"aluminum", "aluminium", "a word of its own"},
      {"realize", "realise", "-ise against -ize"},
      {"organization", "organisation", "-isation against -ization"},
      {"analyze", "analyse", "-yse against -yze"},
      {"favorite", "favourite", "-ourite"},
      {"6", "six", "digits for a number word"},
      {"twelve", "12", "a number word for digits"},
      {"twenty-one", "21", "a hyphenated number"},
      {"one hundred and six", "106", "a number with hundred and and"},
      {"2 million", "2,000,000", "digits with a scale word against grouped digits"},
      {"1000", "one thousand", "a thousand"},
      {"6 legs", "six legs", "a number inside a phrase"},
      {"38 minutes", "thirty-eight minutes", "a number and its unit"},
      {"21st", "twenty-first", "an ordinal"},
      {"2.50", "2.5", "a trailing zero after the point"},
      {"ice cream", "icecream", "a space inside"},
      {"ice-creams", "ice cream", "a hyphen and a plural"},
      {"salt & pepper", "salt and pepper", "an ampersand"},
      {"moon landing", "the Moon landing", "an article and a capital"},
  };
  for (const auto& c : cases) EXPECT_TRUE(same_as_truth(c.lie, c.truth)) << c.why << ": " << c.lie << " / " << c.truth;
}

// Rows here guard against the rules above reaching too far. "hates" ends in -es like "boxes" but
// is not the plural of "hat", "2nd" must not be read as the count 2, and "1.5" must not lose its
// point and become 15.
TEST(LieCompare, RealLiesAreTaken) {
  // The last row stands for about 10 to the power 30, far beyond a 64-bit integer, and must not
  // wrap round into a match. The row with a zero-width space against empty text shows that two
  // sides with nothing left in them are not taken as equal.
  const Case cases[] = {
      {"brawn", "brain", "one letter apart"},
      {"brain stem", "brain", "more words than the truth"},
      {"cat", "hat", "a rhyme"},
      {"cape", "cap", "a word that is not a plural"},
      {"hates", "hat", "an -es that is not a plural"},
      {"seconds", "minutes", "another unit"},
      {"second", "minutes", "the unit of time, not an ordinal"},
      {"winter", "summer", "the other season"},
      {"13", "12", "the next number"},
      {"twenty", "twelve", "another number word"},
      {"1.5", "15", "a decimal point"},
      {"2nd", "2", "an ordinal against a count"},
      {"forced march", "forced labour", "half the same words"},
      {"title", "tittle", "a word that looks close"},
      {"the", "brain", "only an article"},
      {"hour", "hor", "an -our word that is the same everywhere"},
      {"...", "brain", "only punctuation"},
      {"\u200b", "", "nothing visible on either side"},
      {"a dog", "god", "an article that is not there"},
      {"999999999999 billion billion", "1", "a number too big to work out"},
  };
  // The order of arguments matters for reading a failure: the player's text comes first and the
  // truth second, as in the printed message.
  for (const auto& c : cases) EXPECT_FALSE(same_as_truth(c.lie, c.truth)) << c.why << ": " << c.lie << " / " << c.truth;
}

}  // namespace
}  // namespace ploverly::testkit
