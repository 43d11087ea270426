#pragma once
// Everything that lives for one game. `start_game` makes a Game whole; a
// restart, game over and a halt drop it whole (drop_game). A task started for
// a game is tracked by it, so dropping the game cancels every one of them,
// including a task that has since been forgotten by the field naming it, and
// a task that wakes afterwards finds a game that is no longer the room's.
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/runtime/event.h"
#include "server/runtime/json.h"
#include "server/runtime/task.h"

namespace ploverly {

using runtime::Task;
struct Room;
struct Player;
struct RoundPhase;  // a round's open phase (server/rounds/kit.h)

/// Who has moved in the open phase, kept as moves arrive so that asking
/// "has everyone who can move moved?" costs nothing per move in a big room.
/// `waiting` is the number of players expected to move who have not, as last
/// counted; it only ever runs ahead of the truth by players who went quiet
/// or came back since, so it is counted again, against the room, whenever it
/// says few are left, and whenever a player leaves, drops or is kicked.
class MoveCount {
 public:
  /// Start a phase: nobody has moved; counts who is expected.
  void open(const Room& room);
  /// A move by `player`; false when it is not their first in this phase.
  bool note(const Room& room, const Player& player);
  /// True once every player expected to move now has moved.
  bool everyone(const Room& room);
  /// Count again against the room; true when nobody expected is left.
  bool recount(const Room& room);
  bool has(const std::string& pid) const { return moved_.count(pid) > 0; }
  std::size_t size() const { return moved_.size(); }
  const std::unordered_set<std::string>& moved() const { return moved_; }
  std::size_t waiting() const { return waiting_; }
  /// Players expected to move in the phase, as last counted: those who have
  /// and those still to. What the screens' "n of m" shows, at no cost.
  std::size_t expected() const { return counted_ + waiting_; }

 private:
  std::unordered_set<std::string> moved_;
  std::size_t waiting_ = 0;
  std::size_t counted_ = 0;  ///< moves by players expected to make them
};

/// What a result screen showed, for a screen that comes back to it.
struct ResultScreen {
  std::string state;  ///< the room state it belongs to; empty when none
  Json host;          ///< the big screen's result message
  std::unordered_map<std::string, Json> phones;  ///< pid -> that phone's own part
  bool waits_for_next = false;  ///< no auto-advance: only the host's Next moves on
  bool racers = true;  ///< phones' parts go out with the board as `racers`
};

/// A plan step: ("trivia", position in order) or ("bonus", round name).
struct PlanStep {
  std::string kind;
  Json payload;
};

// ---- each round kind's own state ----

struct WagerState {
  Json queue = Json::array();
  Json q;  ///< the question being wagered on, null when none
  bool active = false;
  Json stakes = Json::object();  ///< pid -> stake
};

struct NumberState {
  Json queue = Json::array();
  Json q;
  Json guesses = Json::object();
};

struct SlowRevealState {
  Json queue = Json::array();
  Json q;
  Json answers = Json::object();
  std::optional<double> started;
  std::vector<std::string> order;   ///< pids in the order their guesses were locked
  std::vector<std::string> stages;  ///< the coarse pictures, coarsest first
  int stage = 0;                    ///< the stage the screens were last sent
  Task stage_task;                  ///< moves the picture on a stage at a time
};

struct LieState {
  Json queue = Json::array();
  Json q;
  Json subs = Json::object();
  Json picks = Json::object();
  Json decoys = Json::object();
  Json options = Json::array();  ///< what picking offers, in the order shown
  /// Each option's id on the screens (random for the round) by its own id
  /// (TRUTH, DECOYn or the author's pid), and back: no page can tell the
  /// truth, a decoy or an author's lie apart by its id.
  Json shown_ids = Json::object();
  Json own_ids = Json::object();
};

struct DrawState {
  Json queue = Json::array();
  Json prompt;
  Json subs = Json::object();
  Json votes = Json::object();
};

struct GuessWhoState {
  Json queue = Json::array();
  Json item;
  Json answers = Json::object();
  std::optional<double> started;
  int released = 0;  ///< clues sent to the screens so far
  Task task;         ///< the clue runner of the item in play
};

struct FillinState {
  Json plan = Json::array();
  int i = -1;
  bool done = false;
  Json subs = Json::object();
  Json votes = Json::object();
};

struct RaceState {
  int left = 0;
  Json horses = Json::array();
  Json ticks = Json::array();
  int winner = -1;
  Json bets = Json::object();
  Json odds = Json::array();
  Json order = Json::array();  ///< runner numbers in finishing order
  int step = 0;  ///< the position every screen has been sent so far
};

struct OddOneState {
  Json queue = Json::array();
  Json item;
  Json answers = Json::object();
};

struct WipeoutState {
  Json queue = Json::array();
  Json ladder;
  int rung = 0;
  Json pot = Json::object();
  Json out = Json::object();
  Json answers = Json::object();
  std::set<std::string> asked;     ///< in the room when the open rung was asked
  Json outcomes = Json::object();  ///< pid -> "right", "frozen" or "wiped" on the rung just closed
  Json rung_shown;                 ///< the big screen's result of the rung just closed
  Json left_at = Json::object();   ///< pid -> {rung (from 1), pot banked or lost} for who left the ladder
};

struct BinaryState {
  Json queue = Json::array();
  Json item;
  Json answers = Json::object();
};

struct PotatoState {
  int left = 0;
  std::optional<std::string> holder;
  std::string phase = "start";  ///< the last move: "start", "pass" or "forced"
  Task fuse_task;
  Task hold_task;
  Task watch_task;
};

struct MusicState {
  int left = 0;
  Json answers = Json::object();
  int correct = 0;
  Json options = Json::array();
  Json at;  ///< null when none
};

struct Game : std::enable_shared_from_this<Game> {
  Game() = default;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // ---- the plan and where the game is in it ----
  std::vector<PlanStep> plan;
  std::vector<std::string> plan_shortfalls;
  int step = -1;
  bool _advancing = false;  ///< a step advance is under way
  bool stalled = false;     ///< an advance found nobody connected; the first back resumes it
  bool allow_adult_effective = false;

  // ---- trivia ----
  Json order = Json::array();
  int index = -1;
  Json current;  ///< null when none
  Json answers = Json::object();
  Json removed = Json::object();  ///< pid -> options a 50/50 took away
  double q_start = 0.0;
  Task timer_task;
  Task reveal_task;
  runtime::Event skip_wait;
  int waiters = 0;
  double hold_extra = 0.0;

  // ---- pause, holds ----
  bool paused = false;
  std::optional<double> paused_remaining;
  Task hold_task;
  bool hold_showing = false;

  // ---- the rounds as the ledger sees them ----
  double round_start = 0.0;
  std::string round_kind;
  std::set<std::string> round_took_part;
  std::set<std::string> round_went_away;

  // ---- the open phase of the step being played ----
  std::shared_ptr<RoundPhase> phase;  ///< none between phases
  MoveCount moves;                    ///< who has moved in it
  ResultScreen result;                ///< the result screen up now, if any
  std::set<std::string> lines_said;   ///< one-off lines of this game said so far

  // ---- commentary and highlights of this game ----
  Json highlights = Json::array();

  // ---- each round kind's own state ----
  WagerState wager;
  NumberState number;
  SlowRevealState reveal_round;
  LieState lie;
  DrawState draw;
  GuessWhoState guesswho;
  FillinState fillin;
  RaceState race;
  OddOneState oddone;
  WipeoutState wipeout;
  BinaryState binary;
  PotatoState potato;
  MusicState music;

  /// True once the room has let this game go.
  bool dropped = false;

  /// Start `work` as a task of this game: dropping the game cancels it.
  /// The game must be owned by a GamePtr.
  Task spawn(runtime::awaitable<void> work, std::string name = "game task");
  /// Cancel every task this game started that may still run. Never from
  /// inside one of them: a task cancelled while it runs fails on its way out.
  void cancel_tasks();
  /// The same on the loop's next turn, so that the task asking (a game over
  /// inside the game's own advance) is through first. At once with no loop.
  void cancel_tasks_soon();
  /// Tasks of this game that have not finished.
  std::size_t live_tasks() const;

 private:
  std::vector<Task> tasks_;
};

using GamePtr = std::shared_ptr<Game>;

}  // namespace ploverly
