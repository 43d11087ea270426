#pragma once
// Whether a Lie Detector submission is really the true answer written
// another way. A player who types "forced labor" for "forced labour", "6" for
// "six" or "brain." for "brain" has not invented anything: if such a text
// were taken as a lie, everyone who picked the real answer would be marked
// wrong.
#include <string>
#include <string_view>

namespace ploverly {

/// True when `lie` says the same as `truth`. Both are compared with
/// invisible characters dropped (zero-width spaces and the like, as in player
/// names), letter case and accents folded, punctuation and spaces ignored, a
/// leading "a", "an" or "the" dropped, number words read as digits
/// ("twenty-one" is "21", "sixth" is "6th"), a plural ending taken as the
/// singular, and British spellings as American ones ("colour", "centre",
/// "realise", "grey"). Synonyms are not caught: a fact's blank must not have
/// a common one. A text with nothing left after folding (only punctuation or
/// spaces) equals nothing.
bool same_as_truth(std::string_view lie, std::string_view truth);

}  // namespace ploverly
