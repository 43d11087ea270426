#pragma once
// Highlight records gathered during a game and the reel of cards made from
// them (with the final board) when the game ends.
#include <set>
#include <string>

#include "server/core/room.h"
#include "server/game/commentary.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Most cards build_highlights returns (game over may add a rivalry card).
inline constexpr std::size_t MAX_HIGHLIGHTS = 8;

// ---- records, appended to the room's `highlights` (emptied at every start
// and restart by the game's own reset) ----

/// The whole room chose the same wrong answer (trivia reveal):
/// {type "confident", question, wrong_text, correct_text, count}.
void note_confident(Room& room, const std::string& question, const std::string& wrong_text,
                    const std::string& correct_text, int count);
/// A Guess the Number guess: {type "number", name, question, guess, answer,
/// off}; the last three are display texts.
void note_number(Room& room, const std::string& name, const std::string& question,
                 const std::string& guess, const std::string& answer, const std::string& off);
/// A Lie Detector lie: {type "lie", name, text, prompt, truth, count (players fooled)}.
void note_lie(Room& room, const std::string& name, const std::string& text,
              const std::string& prompt, const std::string& truth, int count);
/// A Draw It drawing: {type "draw", name, prompt, img, count (votes)}.
void note_draw(Room& room, const std::string& name, const std::string& prompt,
               const std::string& img, int count);
/// A Slow Reveal solve: {type "reveal", name, pct, answer} (not on the reel).
void note_reveal(Room& room, const std::string& name, double pct, const std::string& answer);

// ---- the reel ----

/// The highlight reel for the final board (rows of `leaderboard`, first
/// place first): at most MAX_HIGHLIGHTS cards {type, title, headline, sub,
/// caption} (the drawing card also carries `img`), in the fixed order
/// champion, runnerup, close or margin, upset, lie, draw, number, confident,
/// streak, spoon, total. Captions never repeat within one reel.
Json build_highlights(Room& room, const Json& board);

/// A caption from `pool`, filled with `values`, that is not yet in `used`
/// (the first of a shuffled copy; when every one is used, that first one
/// anyway). The text returned is added to `used`. Empty pool: "".
std::string _cap(std::set<std::string>& used, const std::vector<std::string>& pool,
                 const QuipValues& values);

/// "1st", "2nd", "3rd", "4th", "11th", "21st", "112th".
std::string _ordinal(long long n);
/// A whole number with "," between thousands ("12,345", "-1,000").
std::string _thousands(long long n);

}  // namespace ploverly
