// The phone's connection: join and its refusals, rejoin, reclaim by token and
// by name, leave and drop, superseded sockets, the dispatch table's
// conversions, reactions and the avatar rules.
#include <gtest/gtest.h>

#include "server/core/avatar.h"
#include "server/core/guards.h"
#include "server/runtime/clock.h"
#include "tests/core/conn_fixture.h"

namespace ploverly::testkit {
namespace {

using PlayConn = ConnTest;

// Usable only once the phone has been let in: last() gives null when no such message was sent, and
// value() on a null Json throws.
std::string pid_of(const FakePtr& ws) { return ws->last("joined").value("pid", ""); }
std::string token_of(const FakePtr& ws) { return ws->last("joined").value("token", ""); }

TEST_F(PlayConn, RefusalsCarryTheirExactTexts) {
  auto [host, room] = new_room();
  // With a player in the room, the wrong and the empty token are refused although there is someone
  // to compare them with.
  room->add_player(std::make_shared<Player>("p1", "Ann", 20, nullptr, Json::object()));
  struct Case {
    const char* what;
    Json msg;
    const char* message;
    bool retry;
  } cases[] = {
      {"join, unknown code", {{"type", "join"}, {"code", "QQQQ"}, {"name", "A"}}, "No game with that code.", false},
      {"join, no code", {{"type", "join"}, {"name", "A"}}, "No game with that code.", false},
      {"rejoin, unknown code", {{"type", "rejoin"}, {"code", "QQQQ"}, {"token", "x"}}, "That game has ended.", false},
      {"rejoin, wrong token", {{"type", "rejoin"}, {"code", room->code}, {"token", "x"}}, "Couldn't rejoin — start fresh.", true},
      {"rejoin, empty token", {{"type", "rejoin"}, {"code", room->code}, {"token", ""}}, "Couldn't rejoin — start fresh.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ws = open_phone();
    say(ws, c.msg);
    Json e = ws->last("join_error");
    EXPECT_EQ(e["message"], c.message);
    // A refusal without a "retry" field counts as false here, so the table does not tell a missing
    // field from an explicit false.
    EXPECT_EQ(e.value("retry", false), c.retry);
    EXPECT_TRUE(ws->is_open()) << "the page may try again";
    // Still unbound: a reaction goes nowhere.
    say(ws, Json{{"type", "react"}, {"emoji", "\U0001F389"}});
    EXPECT_EQ(host->count("react"), 0u);
  }
  EXPECT_NE(log().find("player REJOIN failed — room QQQQ no longer exists"), std::string::npos);
  EXPECT_NE(log().find("room " + room->code + ": player REJOIN failed — token not recognised"), std::string::npos);
  auto ws = open_phone();
  // An empty code is logged as "?", which keeps the log line readable when there is no code to
  // show.
  say(ws, Json{{"type", "rejoin"}, {"code", ""}});
  EXPECT_NE(log().find("room ? no longer exists"), std::string::npos);
}

TEST_F(PlayConn, JoinCleansNameAgeAndAvatar) {
  auto [host, room] = new_room();
  // Ages are converted and then held between 0 and 120: 500 gives 120, -3 gives 0, 12.9 is cut to
  // 12, "17" is read as 17 and "x" becomes 0. Names are trimmed before the cut at 16, so the
  // leading spaces of the first case cost it no letters.
  struct Case {
    Json name, age;
    const char* want_name;
    int want_age;
  } cases[] = {
      {"  Annabelle Longname-Smith  ", 33, "Annabelle Longna", 33},
      {"   ", "x", "Player", 0},
      {nullptr, 500, "Player", 120},
      {42, -3, "42", 0},
      {"Zoë", "17", "Zoë", 17},
      {"Émile", 12.9, "Émile", 12},
      // Controls and invisible formatting go; nothing visible left is no name.
      {std::string("A\0B", 3), 0, "AB", 0},
      {std::string("\0", 1), 0, "Player", 0},
      {"\u200B\u200B\uFEFF", 0, "Player", 0},
      {"\u202Eevil\u202C", 0, "evil", 0},
      {" \u2066Bo\u2069\u200D ", 0, "Bo", 0},
      // Cut at 16 characters as shown: a flag or a toned emoji stays whole.
      {"ABCDEFGHIJKLMNO\U0001F1EB\U0001F1F7", 0, "ABCDEFGHIJKLMNO\U0001F1EB\U0001F1F7", 0},
      {"ABCDEFGHIJKLMNOP\U0001F44D\U0001F3FD", 0, "ABCDEFGHIJKLMNOP", 0},
      {"ABCDEFGHIJKLMNO\U0001F469\u200D\U0001F680x", 0, "ABCDEFGHIJKLMNO\U0001F469\u200D\U0001F680", 0},
      {"e\u0301\u0301", 0, "e\u0301\u0301", 0},
  };
  for (const auto& c : cases) {
    // Each case joins on a phone of its own and the earlier ones stay connected. Several cases end
    // up named "Player", and a connected namesake is not taken over, so "reclaimed" stays false
    // and the pid found is that of a new player.
    auto ws = open_phone();
    say(ws, Json{{"type", "join"}, {"code", room->code}, {"name", c.name}, {"age", c.age}});
    auto p = room->find_player(pid_of(ws));
    ASSERT_TRUE(p) << c.name.dump();
    EXPECT_EQ(p->name, c.want_name);
    EXPECT_EQ(p->age, c.want_age);
    Json j = ws->last("joined");
    EXPECT_EQ(j["code"], room->code);
    EXPECT_FALSE(j["late"]);
    EXPECT_FALSE(j["reclaimed"]);
    EXPECT_EQ(p->pid.size(), 8u);
    EXPECT_EQ(p->token.size(), 16u);
  }
  EXPECT_NE(log().find("player JOIN  Player -> room " + room->code + " (state=lobby, reclaimed=false)"),
            std::string::npos);
}

TEST_F(PlayConn, SanitizeAvatar) {
  const std::string ok_photo = "data:image/jpeg;base64," + std::string(100, 'A');
  // An accepted photo stands alone and pushes the drawn parts out; a refused one is dropped and
  // the drawn parts stay. The prefix "data:image/" is 11 characters long, so MAX_PHOTO_CHARS - 11
  // fillers land exactly on the limit, which is still allowed. Drawn parts must be numbers and are
  // cut toward zero (1.9 to 1, -2.5 to -2); text, booleans and unknown keys are left out.
  struct Case {
    const char* what;
    Json in, out;
  } cases[] = {
      {"not a map", "hello", Json::object()},
      {"photo alone", {{"photo", ok_photo}, {"bg", 3}}, {{"photo", ok_photo}}},
      {"photo at the limit", {{"photo", "data:image/" + std::string(MAX_PHOTO_CHARS - 11, 'x')}},
       {{"photo", "data:image/" + std::string(MAX_PHOTO_CHARS - 11, 'x')}}},
      {"photo too long", {{"photo", "data:image/" + std::string(MAX_PHOTO_CHARS, 'x')}, {"bg", 1}}, {{"bg", 1}}},
      {"not an image", {{"photo", "javascript:alert(1)"}, {"face", 2}}, {{"face", 2}}},
      {"drawn parts", {{"bg", 1.9}, {"body", -2.5}, {"face", "3"}, {"hat", true}, {"evil", 1}}, {{"bg", 1}, {"body", -2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(_sanitize_avatar(c.in), c.out) << c.what;
}

TEST_F(PlayConn, OnlineRoomTakesNoPhotos) {
  auto [host, room] = new_room();
  // Must be set before the phones join, because the avatar is cleaned as part of the join. The
  // photos below would pass in an ordinary room; here they are removed, and what remains is the
  // drawn parts or an empty object, not null.
  room->settings["online_mode"] = true;
  auto a = join(room, "Ann", Json{{"avatar", {{"photo", "data:image/png;base64,AA"}, {"hat", 4}}}});
  auto b = join(room, "Bob", Json{{"avatar", {{"photo", "data:image/png;base64,AA"}}}});
  EXPECT_EQ(room->find_player(pid_of(a))->avatar, (Json{{"hat", 4}}));
  EXPECT_EQ(room->find_player(pid_of(b))->avatar, Json::object());
}

TEST_F(PlayConn, ReclaimChainAcceptsThePreviousTokenOnce) {
  auto [host, room] = new_room();
  auto first = join(room, "Ann");
  const std::string pid = pid_of(first), t1 = token_of(first);
  auto p = room->find_player(pid);
  // The score marks this player: finding 700 again after the reclaim shows that the same player
  // was taken over rather than a new one made.
  p->score = 700;
  first->drop();
  sim.settle();

  // Reclaim through join with the token: a new, longer token; the old one kept one step.
  auto second = join(room, "Ann B", Json{{"token", " " + t1 + " "}});
  Json j = second->last("joined");
  // The token was sent with a space on each side and is still recognised, so it is trimmed before
  // it is compared.
  EXPECT_TRUE(j["reclaimed"]);
  EXPECT_EQ(j["pid"], pid);
  const std::string t2 = j["token"];
  EXPECT_EQ(t2.size(), 22u);
  EXPECT_EQ(p->prev_token, t1);
  EXPECT_EQ(p->score, 700);
  EXPECT_EQ(p->name, "Ann B");

  auto third = open_phone();
  say(third, Json{{"type", "rejoin"}, {"code", room->code}, {"token", t1}});
  EXPECT_EQ(pid_of(third), pid) << "the previous token rejoins";
  EXPECT_EQ(token_of(third), t2) << "rejoin leaves the token alone";

  // A second reclaim moves the chain on: the oldest token is refused now.
  auto fourth = join(room, "Ann", Json{{"token", t2}});
  // The player has held three tokens by now: the first reclaim made t2 current and t1 previous,
  // this one makes a third token current and t2 previous. Only one step back is kept, so t1 no
  // longer matches.
  EXPECT_EQ(pid_of(fourth), pid);
  auto fifth = open_phone();
  say(fifth, Json{{"type", "rejoin"}, {"code", room->code}, {"token", t1}});
  EXPECT_TRUE(fifth->last("join_error")["retry"]);
  EXPECT_EQ(room->players.size(), 1u);
  const std::string all = log();
  for (const auto& t : {t1, t2}) EXPECT_EQ(all.find(t), std::string::npos) << "a token reached the log";
}

TEST_F(PlayConn, ReclaimByTokenClosesTheOtherSocketWhoseCloseIsThenIgnored) {
  auto [host, room] = new_room();
  auto old_ws = join(room, "Ann");
  auto p = room->find_player(pid_of(old_ws));
  // The old socket is still open at this point. A token takes over even a connected player,
  // whereas a matching name does so only when the player is disconnected.
  auto new_ws = join(room, "Ann", Json{{"token", token_of(old_ws)}});
  EXPECT_FALSE(old_ws->is_open());
  EXPECT_EQ(old_ws->last("replaced"), (Json{{"type", "replaced"}})) << "the old tab is told before the close";
  EXPECT_EQ(old_ws->close_calls, 1);
  // The player must already point at the new socket when the close of the old one is handled;
  // otherwise that close would look like the live phone dropping.
  EXPECT_EQ(p->ws, new_ws);
  EXPECT_TRUE(p->connected) << "the superseded socket's close is not a drop";
  EXPECT_EQ(log().find("player DROP"), std::string::npos);
}

TEST_F(PlayConn, ReclaimByNameTakesOnlyADisconnectedPlayer) {
  auto [host, room] = new_room();
  // Names are matched after trimming and without regard to case: "Ann ", "ann" and "ANN" are one
  // name. The twin becomes a second player because Ann is connected, and the third phone gets her
  // back once she has dropped.
  auto ann = join(room, "Ann ");
  EXPECT_FALSE(ann->last("joined").contains("name_taken"));
  auto twin = join(room, "ann");
  EXPECT_EQ(room->players.size(), 2u) << "a connected namesake is not taken over";
  EXPECT_FALSE(twin->last("joined")["reclaimed"]);
  EXPECT_TRUE(twin->last("joined")["name_taken"]) << "the second Ann is warned";
  auto p = room->find_player(pid_of(ann));
  p->score = 300;
  ann->drop();
  sim.settle();
  // An avatar that is not an object does not stand in the way of the reclaim.
  auto back = join(room, "ANN", Json{{"avatar", "bad"}});
  EXPECT_TRUE(back->last("joined")["reclaimed"]);
  EXPECT_EQ(pid_of(back), p->pid);
  EXPECT_EQ(p->score, 300);
  EXPECT_EQ(room->players.size(), 2u);
}

TEST_F(PlayConn, SupersededByRejoinTheOldSocketsCloseIsIgnored) {
  auto [host, room] = new_room();
  // Set to a running game because a drop that leaves nobody connected then starts the empty-room
  // hold. If the old socket's close were taken for a drop, the pending empty_task would show it.
  room->state = "question";
  auto old_ws = join(room, "Ann");
  auto p = room->find_player(pid_of(old_ws));
  auto fresh = open_phone();
  say(fresh, Json{{"type", "rejoin"}, {"code", room->code}, {"token", p->token}});
  // Left open, the old tab would miss its heartbeats, rejoin and take the
  // player back, for ever: it is told and closed.
  EXPECT_EQ(old_ws->last("replaced"), (Json{{"type", "replaced"}}));
  EXPECT_FALSE(old_ws->is_open());
  EXPECT_TRUE(fresh->last("replaced").is_null()) << "the new socket is not told anything of the sort";
  old_ws->drop();
  sim.settle();
  EXPECT_TRUE(p->connected);
  EXPECT_EQ(p->ws, fresh);
  EXPECT_FALSE(runtime::_pending_here(room->empty_task));
}

TEST_F(PlayConn, LeaveFromASupersededSocketLeavesTheLivePlayerAlone) {
  auto [host, room] = new_room();
  // Both states are tried because a leave does different damage in each: in the lobby it removes
  // the player, during a game it disconnects the player and may start the empty-room hold. The
  // state is part of the name so that the second pass makes a new player without a namesake.
  for (const char* state : {"lobby", "question"}) {
    room->state = state;
    auto old_ws = join(room, std::string("Ann-") + state);
    auto p = room->find_player(pid_of(old_ws));
    auto fresh = open_phone();
    say(fresh, Json{{"type", "rejoin"}, {"code", room->code}, {"token", p->token}});
    ASSERT_EQ(p->ws, fresh);
    // A "leave" the old socket had sent before it was replaced, handled now.
    PlayBinding old_binding{room, p};
    const Json leave{{"type", "leave"}};
    // The coroutine reaches its captures through the lambda object, so handle, leave and
    // old_binding have to outlive it. settle() runs it while they are still in scope.
    auto handle = [&]() -> runtime::awaitable<void> { co_await handle_play_message(old_binding, old_ws, leave); };
    runtime::spawn(handle());
    sim.settle();
    EXPECT_EQ(room->find_player(p->pid), p) << state << ": the live player was removed";
    EXPECT_TRUE(p->connected) << state;
    EXPECT_EQ(p->ws, fresh) << state;
    EXPECT_FALSE(runtime::_pending_here(room->empty_task)) << state;
    // The message has no effect on the player, yet the stale binding is let go, so later messages
    // through it are those of an unbound socket.
    EXPECT_FALSE(old_binding.bound()) << state << ": the old socket still speaks for the player";
  }
}

TEST_F(PlayConn, LateJoinDuringAQuestionIsMarkedAndBroughtIn) {
  auto [host, room] = new_room();
  room->state = "question";
  room->game->index = 3;
  std::vector<std::string> resynced;
  // Stands in for the game's own handler and notes whom it was asked to bring in. It has to be
  // installed before the join, which calls it while the state is "question".
  game_hooks().resync_player = [&](const RoomPtr&, const PlayerPtr& p) -> runtime::awaitable<void> {
    resynced.push_back(p->pid);
    co_return;
  };
  auto ws = join(room, "Late");
  EXPECT_TRUE(ws->last("joined")["late"]);
  auto p = room->find_player(pid_of(ws));
  // The mark is the index of the question running at the moment of the join, here 3.
  EXPECT_EQ(p->joined_mid, 3);
  EXPECT_EQ(resynced, std::vector<std::string>{p->pid});
  // A rejoin mid-game also brings the phone in, without a lobby.
  ws->drop();
  sim.settle();
  auto again = open_phone();
  say(again, Json{{"type", "rejoin"}, {"code", room->code}, {"token", p->token}});
  // One call from the late join and one from the rejoin. The log says 0 s away because the
  // simulated clock was not advanced between the drop and the return.
  EXPECT_EQ(resynced.size(), 2u);
  EXPECT_FALSE(again->last("joined").contains("late"));
  EXPECT_NE(log().find("player REJOIN Late -> room " + room->code + " (state=question) after 0s away"),
            std::string::npos);
}

TEST_F(PlayConn, LeaveBetweenGamesRemovesDuringAGameKeeps) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  say(a, Json{{"type", "leave"}});
  EXPECT_EQ(a->count("left"), 1u);
  EXPECT_TRUE(room->players.empty());
  // The lobby is not sent at once but gathered for a moment, so the clock has to move before the
  // host sees the empty list.
  sim.advance(0.3);
  EXPECT_TRUE(host->last("lobby")["players"].empty());

  auto b = join(room, "Bob");
  // The state changes after the join, so Bob is an ordinary player and not a late one. Ann has
  // been removed, which makes him the last one connected.
  room->state = "question";
  auto p = room->find_player(pid_of(b));
  say(b, Json{{"type", "leave"}});
  EXPECT_EQ(room->players.size(), 1u);
  EXPECT_FALSE(p->connected);
  // The player gives up the socket as well as the connected mark: score and token stay in the
  // room, but nothing more is sent to this phone.
  EXPECT_FALSE(p->ws);
  EXPECT_TRUE(runtime::_pending_here(room->empty_task)) << "nobody left mid-game: the empty-room hold starts";
  // The socket is unbound now: its close is no drop.
  b->drop();
  sim.settle();
  EXPECT_EQ(log().find("player DROP"), std::string::npos);
}

TEST_F(PlayConn, DropMarksThePlayerAndHoldsAnEmptyGame) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  auto b = join(room, "Bob");
  // Two phones are needed to see both sides: the first drop leaves one connected and starts no
  // hold, the second leaves none and does. The count in the log is taken after the drop, hence "1
  // still connected".
  room->state = "question";
  a->drop();
  sim.settle();
  auto pa = room->find_player(pid_of(a));
  EXPECT_FALSE(pa->connected);
  EXPECT_TRUE(pa->dropped_at.has_value());
  EXPECT_NE(log().find("player DROP  Ann in room " + room->code + " (state=question, 1 still connected)"),
            std::string::npos);
  EXPECT_FALSE(runtime::_pending_here(room->empty_task));
  b->drop();
  sim.settle();
  EXPECT_TRUE(runtime::_pending_here(room->empty_task));
  // A phone coming back calls the hold off.
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", pa->token}});
  EXPECT_FALSE(runtime::_pending_here(room->empty_task));
}

TEST_F(PlayConn, AFrameThatIsNotAJsonObjectEndsTheConnection) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  // This is valid JSON but an array, so it parses and is then refused for its shape. The player is
  // marked disconnected, just as after a drop.
  a->push_text("[\"join\"]");
  sim.settle();
  EXPECT_FALSE(a->is_open());
  EXPECT_FALSE(room->players.front()->connected);
}

TEST_F(PlayConn, UnboundSocketsAnswerOnlyJoinRejoinAndLogos) {
  auto [host, room] = new_room();
  auto ws = open_phone();
  // Without a player behind the socket these types are ignored silently: the phone gets no error
  // in return and the host hears nothing.
  for (const char* t : {"beat", "react", "leave", "victory_clip", "rtc_want", "answer"})
    say(ws, Json{{"type", t}, {"emoji", "\U0001F389"}, {"choice", 1}});
  EXPECT_TRUE(ws->sent.empty());
  EXPECT_TRUE(host->of_type("react").empty());
}

TEST_F(PlayConn, EveryMessageRefreshesTheBeatAndSamplesTheRoundTrip) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  auto p = room->find_player(pid_of(a));
  sim.advance(30);
  // hb_ms is the server's own monotonic clock in milliseconds, sent back by the phone. A value 40
  // ms in the past therefore reads as a round trip of 40 ms.
  const double sent_ms = runtime::mono() * 1000.0 - 40;
  say(a, Json{{"type", "whatever"}, {"hb_ms", sent_ms}});
  EXPECT_NEAR(p->last_beat, runtime::wall(), 0.01);
  ASSERT_TRUE(p->rtt_ms.has_value());
  EXPECT_NEAR(*p->rtt_ms, 40, 1);
  // An unknown type refreshes last_beat but does not set beats. Only a real "beat" does, and from
  // then on silence counts against the phone.
  EXPECT_FALSE(p->beats);
  say(a, Json{{"type", "beat"}});
  EXPECT_TRUE(p->beats);
}

TEST_F(PlayConn, ReactionsAreFilteredAndRateLimited) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  say(a, Json{{"type", "react"}, {"emoji", "\U0001F389"}});
  // The gap is measured from the last reaction that was passed on. The one at 0 s goes out, the
  // one at 0.2 s is dropped, and the one at 0.36 s goes out although it comes only 0.16 s after
  // the dropped one.
  sim.advance(0.2);
  say(a, Json{{"type", "react"}, {"emoji", "\U0001F525"}});
  ASSERT_EQ(host->count("react"), 1u);
  EXPECT_EQ(host->last("react"), (Json{{"type", "react"}, {"emoji", "\U0001F389"}, {"name", "Ann"}}));
  sim.advance(0.16);
  say(a, Json{{"type", "react"}, {"emoji", "\u2764\uFE0F"}});
  EXPECT_EQ(host->count("react"), 2u);
  // Long enough for the rate limit to be over, so the drops below come from the filter. The emoji
  // must match exactly: the heart is refused without its variation selector, and the party emoji
  // with a letter after it.
  sim.advance(1);
  for (Json e : {Json("\u2764"), Json("\U0001F4A9"), Json("\U0001F389x"), Json(5), Json()})
    say(a, Json{{"type", "react"}, {"emoji", e}});
  EXPECT_EQ(host->count("react"), 2u);
}

TEST_F(PlayConn, VictoryClipIsStoredOnlyWhenItIsAudioOfAllowedSize) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  auto p = room->find_player(pid_of(a));
  const std::string clip = "data:audio/webm;base64,AAAA";
  struct Case {
    Json data;
    // Whether a clip is stored after the message, not whether this one was accepted.
    bool has;
  } cases[] = {
      {clip, true},
      {"data:audio/" + std::string(MAX_VICTORY_CLIP, 'x'), true},  // too long: unchanged
      {"data:image/png;base64,AA", true},                         // not audio: unchanged
      {Json(), false},                                             // null clears
      {5, false},
  };
  // The order of the cases matters: the second and third report true because the clip stored by
  // the first is still there, until the null removes it.
  for (const auto& c : cases) {
    // Clears what the fake has recorded, so last() below can only find the reply to this message.
    a->forget();
    say(a, Json{{"type", "victory_clip"}, {"data", c.data}});
    EXPECT_EQ(a->last("victory_saved")["has"], c.has) << c.data.dump().substr(0, 40);
  }
  // Stores a clip again, so that the message without data has something to clear.
  say(a, Json{{"type", "victory_clip"}, {"data", clip}});
  say(a, Json{{"type", "victory_clip"}});
  EXPECT_FALSE(p->victory_clip.has_value()) << "missing data clears";
}

TEST_F(PlayConn, RoundMessagesAreConvertedOrDropped) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  std::vector<std::string> calls;
  // The table is shared, so the stubs below replace the handlers for the whole process. They hold
  // references to locals of this test and are taken out again when h is reset near the end.
  auto& h = game_hooks();
  auto note = [&](std::string s) { calls.push_back(std::move(s)); };
  h.record_answer = [&](const RoomPtr&, const PlayerPtr&, int v) -> runtime::awaitable<void> {
    note("answer " + std::to_string(v));
    co_return;
  };
  h.record_reveal_answer = [&](const RoomPtr&, const PlayerPtr&, int v) -> runtime::awaitable<void> {
    note("reveal " + std::to_string(v));
    co_return;
  };
  h.record_wager_stake = [&](const RoomPtr&, const PlayerPtr&, long long v) -> runtime::awaitable<void> {
    note("stake " + std::to_string(v));
    co_return;
  };
  h.record_number_guess = [&](const RoomPtr&, const PlayerPtr&, double v) -> runtime::awaitable<void> {
    // std::to_string writes a double with six decimals, which is why the table expects "3.500000".
    note("number " + std::to_string(v));
    co_return;
  };
  h.record_race_bet = [&](const RoomPtr&, const PlayerPtr&, long long horse, long long stake) -> runtime::awaitable<void> {
    note("race " + std::to_string(horse) + "/" + std::to_string(stake));
    co_return;
  };
  h.use_5050 = [&](const RoomPtr&, const PlayerPtr&) -> runtime::awaitable<void> {
    note("5050");
    co_return;
  };
  h.record_fill_submission = [&](const RoomPtr&, const PlayerPtr&, std::string t) -> runtime::awaitable<void> {
    note("fill [" + t + "]");
    co_return;
  };
  h.record_lie = [&](const RoomPtr&, const PlayerPtr&, std::string t) -> runtime::awaitable<void> {
    note("lie [" + t + "]");
    co_return;
  };
  // What happens to an unreadable value depends on the type: an answer, a number guess or a race
  // bet is dropped, a reveal answer becomes -1 and a stake becomes 0. Missing text is passed on as
  // empty for fill_submit but dropped for lie_submit.
  struct Case {
    Json msg;
    const char* call;  // nullptr: dropped
  } cases[] = {
      {{{"type", "answer"}, {"choice", 2}}, "answer 2"},
      {{{"type", "answer"}, {"choice", "3"}}, "answer 3"},
      {{{"type", "answer"}, {"choice", 1.9}}, "answer 1"},
      {{{"type", "answer"}, {"choice", "one"}}, nullptr},
      {{{"type", "answer"}, {"choice", {1}}}, nullptr},
      {{{"type", "answer"}}, nullptr},
      {{{"type", "reveal_answer"}, {"choice", "x"}}, "reveal -1"},
      {{{"type", "reveal_answer"}, {"choice", 4}}, "reveal 4"},
      {{{"type", "wager_stake"}, {"amount", "lots"}}, "stake 0"},
      {{{"type", "wager_stake"}, {"amount", "250"}}, "stake 250"},
      {{{"type", "number_guess"}, {"value", "3.5"}}, "number 3.500000"},
      {{{"type", "number_guess"}, {"value", "NaN"}}, nullptr},
      {{{"type", "number_guess"}}, nullptr},
      {{{"type", "race_bet"}, {"horse", 2}, {"stake", "x"}}, nullptr},
      {{{"type", "race_bet"}, {"horse", "2"}, {"stake", 100}}, "race 2/100"},
      {{{"type", "lifeline"}, {"kind", "5050"}}, "5050"},
      {{{"type", "lifeline"}, {"kind", "skip"}}, nullptr},
      {{{"type", "fill_submit"}}, "fill []"},
      {{{"type", "fill_submit"}, {"text", "cheese"}}, "fill [cheese]"},
      {{{"type", "lie_submit"}}, nullptr},
      {{{"type", "lie_submit"}, {"text", 7}}, "lie [7]"},
  };
  for (const auto& c : cases) {
    calls.clear();
    say(a, c.msg);
    if (c.call) {
      EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.msg.dump();
    } else {
      EXPECT_TRUE(calls.empty()) << c.msg.dump();
    }
  }
  // Round messages without an installed handler are read and dropped.
  h = GameHooks{};
  for (const char* t : {"answer", "draw_submit", "potato_pass", "wipeout_bank", "binary_pick"})
    say(a, Json{{"type", t}, {"choice", 1}, {"img", "x"}});
  EXPECT_TRUE(a->is_open());
}

TEST_F(PlayConn, RtcMessagesGoToTheHostWithTheSender) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  const std::string pid = pid_of(a);
  say(a, Json{{"type", "rtc_want"}});
  EXPECT_EQ(host->last("rtc_want"), (Json{{"type", "rtc_want"}, {"from", pid}}));
  // The phone hears about the music only when the room streams it. With stream_music on, the same
  // request also brings back the current music position.
  EXPECT_EQ(a->count("music_at"), 0u);
  room->stream_music = true;
  room->game->music.at = Json{{"url", "/m.mp3"}, {"at", 1.0}, {"playing", true}, {"name", ""}};
  say(a, Json{{"type", "rtc_want"}});
  EXPECT_EQ(a->last("music_at")["info"], room->game->music.at);
  say(a, Json{{"type", "rtc_signal"}, {"data", {{"ice", 1}}}});
  EXPECT_EQ(host->last("rtc_signal"), (Json{{"type", "rtc_signal"}, {"from", pid}, {"data", {{"ice", 1}}}}));
}

TEST_F(PlayConn, JoiningAgainOnABoundSocketReleasesTheFormerPlayer) {
  auto [host, room] = new_room();
  auto ws = join(room, "Ann");
  auto ann = room->find_player(pid_of(ws));
  ann->score = 10;  // Ann has played: she stays, reclaimable
  say(ws, Json{{"type", "join"}, {"code", room->code}, {"name", "Bob"}});
  EXPECT_EQ(room->players.size(), 2u);
  EXPECT_FALSE(ann->connected) << "nobody is left speaking for Ann";
  auto bob = room->players.back();
  bob->score = 5;
  // The join fails on its unknown code, yet Bob is released all the same: the former player is let
  // go whatever becomes of the new join. His score keeps him in the list, so the count stays at 2.
  say(ws, Json{{"type", "join"}, {"code", "NOPE"}, {"name", "Bob"}});
  EXPECT_FALSE(bob->connected);
  EXPECT_EQ(room->players.size(), 2u);
}

TEST_F(PlayConn, JoiningAgainRemovesAFormerPlayerThatNeverPlayed) {
  auto [host, room] = new_room();
  auto ws = join(room, "Ann");
  // None of these players has scored, so each is removed when the socket joins under the next
  // name. The second "Bob" finds no earlier Bob to collide with.
  for (const char* name : {"Bob", "Cy", "Dee", "Bob"})
    say(ws, Json{{"type", "join"}, {"code", room->code}, {"name", name}});
  ASSERT_EQ(room->players.size(), 1u) << "one socket is one player, however often it joins";
  EXPECT_EQ(room->players.front()->name, "Bob");
  EXPECT_TRUE(room->players.front()->connected);
}

TEST_F(PlayConn, WhileTheHostIsBehindPhoneTrafficWaitsOrIsDropped) {
  auto [host, room] = new_room();
  auto a = join(room, "Ann");
  // Lets the lobby caused by the join go out first, so that the counts after forget() start from
  // nothing.
  sim.advance(1.0);
  host->forget();
  host->fake_backlog = security_limits().host_lobby_backlog;  // the TV has stopped reading
  for (int i = 0; i < 20; ++i) say(a, Json{{"type", "pick_packs"}, {"packs", Json::array()}});
  say(a, Json{{"type", "rtc_signal"}, {"data", {{"sdp", "x"}}}});
  say(a, Json{{"type", "react"}, {"emoji", "\U0001F389"}});
  sim.advance(2.0);
  EXPECT_EQ(host->count("lobby"), 0u) << "lobbies wait for the host to catch up";
  EXPECT_EQ(host->count("rtc_signal"), 0u);
  EXPECT_EQ(host->count("react"), 0u);
  EXPECT_TRUE(host->is_open());

  host->fake_backlog = 0;
  sim.advance(1.0);
  EXPECT_EQ(host->count("lobby"), 1u) << "then gets the latest one, once";
  // Lobbies are held back and merged, but signals are not kept: "x" is gone for good, and the
  // count of 1 is this new one.
  say(a, Json{{"type", "rtc_signal"}, {"data", {{"sdp", "y"}}}});
  EXPECT_EQ(host->count("rtc_signal"), 1u);
}

}  // namespace
}  // namespace ploverly::testkit
