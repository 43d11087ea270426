/*
 * Exercises how a room's lobby is held back, built and sent, and how its teams are dealt, with
 * fake connections in place of the screens. The fixture writes two question packs to a temporary
 * home, registers one room and gives it a host, and the tests add players straight to that room.
 * Sending is timed by moving a simulated clock and counting what reached each connection, while
 * the content tests call lobby_for_host and lobby_for_player directly. Rooms and packs live in
 * process-wide state, so both are reset around the fixture's tests. The closing tests hold the
 * spliced phone text to the message built whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/lobby.h"
#include "server/core/rooms.h"
#include "server/core/shared_list.h"
#include "server/game/settings.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "tests/content/temp_home.h"
#include "tests/support/fake_connection.h"

using namespace ploverly;
using ploverly::testkit::FakeConnection;

namespace {

// The host's copy must carry this text unchanged, while a phone's copy has a "haspic" mark in its
// place.
const char* PHOTO = "data:image/png;base64,AAAA";

// Two small packs: one with a logo and an adult category, one without.
void write_fixture_packs(const std::filesystem::path& packs_dir) {
  using content::testkit::write_file;
  // The min_age values feed the age gate test: a player of age 0 is held back from q4 (10) and,
  // once adult questions are allowed, from q2 (18) as well. q1 has no minimum, so it is never
  // counted there.
  write_file(packs_dir / "alpha.json", R"({
    "id": "alpha", "name": "Alpha", "logo": "data:image/png;base64,LOGO",
    "categories": [{"id": "space", "name": "Space", "emoji": "S"},
                   {"id": "bar", "name": "Bar talk", "adult": true}],
    "questions": [
      {"category": "space", "text": "q1", "options": ["a", "b"], "answer": 0},
      {"category": "space", "text": "q4", "options": ["a", "b"], "answer": 0, "min_age": 10},
      {"category": "bar", "text": "q2", "options": ["a", "b"], "answer": 1, "min_age": 18}
    ]})");
  // With no logo, this pack's entry in a lobby must lack the "haslogo" key altogether, and only
  // alpha's logo is sent by the trickle.
  write_file(packs_dir / "beta.json", R"({
    "id": "beta", "name": "Beta",
    "categories": [{"id": "sport", "name": "Sport"}],
    "questions": [{"category": "sport", "text": "q3", "options": ["a", "b"], "answer": 0}]})");
}

// Gives each test a registered room with a host and a loop whose clock moves only when the test
// moves it. Nothing is joined or pushed in advance, so the counts on the connections start at
// zero.
class LobbyTest : public content::testkit::TempHome {
 protected:
  // The order matters: the base class has to set up the home before content() is written to, and
  // the packs have to be on disk before reload_packs reads them. The room goes into ROOMS because
  // a push by plain reference finds its owner there; without that it would be sent at once instead
  // of being held for the window.
  void SetUp() override {
    TempHome::SetUp();
    ROOMS().clear();
    runtime::seed_rng(7);
    write_fixture_packs(content() / "packs");
    content::reload_packs();
    room = make_room(new_code());
    ROOMS().add(room);
    host = std::make_shared<FakeConnection>();
    room->host = host;
  }
  // Both tasks are cancelled and the loop is turned once more while the room still exists, so that
  // they end here and not during the next test. The empty pack database then keeps the fixture
  // packs from leaking into later tests.
  void TearDown() override {
    runtime::cancel_and_clear(room->lobby_task);
    runtime::cancel_and_clear(room->trickle_task);
    sim.settle();
    ROOMS().clear();
    content::install_pack_db(Json::object());
    TempHome::TearDown();
  }

  // Keeps the connection a player joined with. Some tests put another one in player->ws, and from
  // then on `ws` here no longer sees what that player is sent.
  struct Phone {
    PlayerPtr player;
    std::shared_ptr<FakeConnection> ws;
  };

  // Adds the player directly, without the join message a real phone sends, so no lobby is
  // requested and teams are dealt only when the test asks. The pid is "p" plus the name ("A"
  // becomes "pA"), so names within a test must differ. `phones` keeps join order, which lets tests
  // address players by index.
  Phone join(const std::string& name, int age = 30, Json avatar = Json::object()) {
    auto ws = std::make_shared<FakeConnection>();
    auto p = std::make_shared<Player>("p" + name, name, age, ws, std::move(avatar));
    room->add_player(p);
    phones.push_back({p, ws});
    return phones.back();
  }

  std::size_t phone_lobbies(const Phone& ph) const { return ph.ws->count("lobby"); }

  // Declared first so that it is destroyed last: the room, the host and the phones go before the
  // loop that their tasks run on.
  runtime::SimLoop sim;
  RoomPtr room;
  std::shared_ptr<FakeConnection> host;
  std::vector<Phone> phones;
};

// Returns the keys in the order the object yields them, so comparing against a list pins the order
// of the fields as well as their presence.
std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, _] : j.items()) out.push_back(k);
  return out;
}

// ---------------------------------------------------------------- coalescing

TEST_F(LobbyTest, BurstOfRequestsBecomesOneLobbyPerScreenAfterTheWindow) {
  for (const char* n : {"A", "B", "C"}) join(n);
  const double t0 = sim.now();
  for (int i = 0; i < 10; ++i) {
    push_lobby(room);
    sim.advance(0.01);  // ten requests within 100 ms
  }
  // The window counts from the first request. Ten steps of 0.01 s have used 0.1 s, so this moves
  // 0.2 - 0.1 - 0.01 = 0.09 s, to 0.19 s, just short of the end. The next step of 0.02 s crosses
  // it.
  sim.advance(0.2 - (sim.now() - t0) - 0.01);
  EXPECT_EQ(host->count("lobby"), 0u) << "nothing before the window closes";
  sim.advance(0.02);
  EXPECT_EQ(host->count("lobby"), 1u);
  for (const auto& ph : phones) EXPECT_EQ(phone_lobbies(ph), 1u) << ph.player->name;

  // The flusher sees a quiet window and ends; nothing more is sent.
  sim.advance(1.0);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_FALSE(room->lobby_task) << "the flusher forgets itself when it ends";

  // A later request starts a fresh flusher.
  push_lobby(room);
  sim.advance(0.25);
  EXPECT_EQ(host->count("lobby"), 2u);
  for (const auto& ph : phones) EXPECT_EQ(phone_lobbies(ph), 2u);
}

// Tells a fixed window from one that restarts on each request. With requests every 0.02 s, a
// restarting window would stay open until the burst ended and send once; the fixed one sends at
// 0.2, 0.4, 0.6, 0.8 and 1.0 s.
TEST_F(LobbyTest, ContinuingBurstSendsAtMostOncePerWindow) {
  auto a = join("A");
  // 50 requests spread over one second, as when a room fills up.
  for (int i = 0; i < 50; ++i) {
    push_lobby(room);
    sim.advance(0.02);
  }
  // Long enough for one more window to close, so a sixth send would show up in the count.
  sim.advance(0.5);
  // One send per 0.2 s window: five for one second of requests.
  EXPECT_EQ(host->count("lobby"), 5u);
  EXPECT_EQ(phone_lobbies(a), host->count("lobby"));
}

// The room's state is read when the flusher fires, not when the lobby was requested, so a phone
// that was due a copy at the time of the request gets none once the game is on.
TEST_F(LobbyTest, StateChangeInsideTheWindowReachesTheHostOnly) {
  auto a = join("A");
  push_lobby(room);
  room->state = "question";  // the host pressed start just after the request
  sim.advance(0.25);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(phone_lobbies(a), 0u);

  // A request made during the game reaches the host's roster only: a phone
  // mid-game is on the game's screen.
  push_lobby(room);
  sim.advance(0.25);
  EXPECT_EQ(host->count("lobby"), 2u);
  EXPECT_EQ(phone_lobbies(a), 0u);
}

// A room too big for one turn of the loop: the phones' copies go out in
// batches and the host's copy, the whole list, comes too.
TEST_F(LobbyTest, BigRoomsLobbyReachesEveryPhoneOnceAndTheHostWhole) {
  // Two full batches and a short third one, so both the step from batch to batch and the uneven
  // tail are covered.
  const std::size_t n = 2 * SEND_CHUNK + 5;
  for (std::size_t i = 0; i < n; ++i) join("N" + std::to_string(i));
  push_lobby(room);
  sim.advance(0.25);
  for (const auto& ph : phones) ASSERT_EQ(phone_lobbies(ph), 1u) << ph.player->name;
  // The last phone is in the last batch; its own pid under "you" shows that late copies are still
  // made for their receiver and not reused from another phone.
  EXPECT_EQ(phones.back().ws->last("lobby")["you"], phones.back().player->pid);
  ASSERT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(host->last("lobby")["players"].size(), n);
}

// Up to the size at which phones' lists are cut, the host hears first, as a
// lobby always went; in a bigger room the phones' copies go out before the
// host's whole list.
TEST_F(LobbyTest, TheHostHearsFirstUpToFiftyPlayersAndAfterThePhonesAboveThat) {
  // Notes who was sent a lobby, in sending order across all connections sharing one log. It looks
  // for the type in the raw text, which works only while messages are serialised without spaces;
  // other messages pass through unlogged.
  struct Logged : FakeConnection {
    std::vector<std::string>* log = nullptr;
    std::string who;
    bool send(std::shared_ptr<const std::string> text) override {
      if (text->find("\"type\":\"lobby\"") != std::string::npos) log->push_back(who);
      return FakeConnection::send(std::move(text));
    }
  };
  // The limit itself and one above it pin which side the boundary falls on. The room carries over
  // from pass to pass and is only topped up to the next size.
  for (const std::size_t n : {std::size_t{3}, LIST_FULL_MAX, LIST_FULL_MAX + 1}) {
    SCOPED_TRACE(n);
    std::vector<std::string> log;
    auto logged = [&](std::string who) {
      auto c = std::make_shared<Logged>();
      c->log = &log;
      c->who = std::move(who);
      return c;
    };
    // `log` belongs to this pass, so the host and every phone need a new logger before the next
    // push; one kept from the pass before would point at a list that is gone.
    room->host = logged("host");
    while (phones.size() < n) join("N" + std::to_string(phones.size()));
    for (auto& ph : phones) ph.player->ws = logged("phone");
    push_lobby(room);
    sim.advance(0.25);
    ASSERT_EQ(log.size(), n + 1);
    // The log holds n + 1 entries, so the host's index tells the order: 0 when it was first, n
    // when all n phones came before it.
    const std::size_t host_at = std::find(log.begin(), log.end(), "host") - log.begin();
    EXPECT_EQ(host_at, n <= LIST_FULL_MAX ? 0 : n);
  }
}

// The host presses start while a big room's lobby is going out: the phones
// still owed theirs are left alone, and the host's copy does not follow the
// game's first messages; it gets a fresh one, to itself, at the next flush.
TEST_F(LobbyTest, GameStartingDuringABigRoomsLobbyLeavesTheRestToTheHost) {
  const std::size_t n = 2 * SEND_CHUNK + 5;
  for (std::size_t i = 0; i < n; ++i) join("N" + std::to_string(i));
  // Switches the room to a running game from inside a send, which is the only way to change state
  // in the middle of a batch. Clearing `room` disarms it.
  struct StartsTheGame : FakeConnection {
    Room* room = nullptr;
    bool send(std::shared_ptr<const std::string> text) override {
      if (room) room->state = "question";
      return FakeConnection::send(std::move(text));
    }
  };
  auto trigger = std::make_shared<StartsTheGame>();
  trigger->room = room.get();
  phones[0].player->ws = trigger;
  push_lobby(room);
  // Just past the first window and well short of the second, so only the interrupted flush has run
  // when the counts are read.
  sim.advance(0.21);
  trigger->room = nullptr;
  EXPECT_EQ(trigger->count("lobby"), 1u);
  // Starts at 1 for the first phone, whose copy went to `trigger` and not to the connection kept
  // in `phones`; the loop therefore begins at index 1. The total equals a whole batch although the
  // state changed at its first send, so the state is looked at between batches, not before each
  // phone.
  std::size_t got = 1;
  for (std::size_t i = 1; i < n; ++i) got += phone_lobbies(phones[i]);
  EXPECT_EQ(got, SEND_CHUNK) << "the first batch only";
  EXPECT_EQ(phone_lobbies(phones.back()), 0u);
  EXPECT_EQ(host->count("lobby"), 0u) << "no lobby after the game began";
  // Brings the clock to 0.46 s, past the second window's end at about 0.4 s, where the flusher
  // pays the host what it is owed.
  sim.advance(0.25);
  EXPECT_EQ(host->count("lobby"), 1u) << "the host's lobby is still owed";
  EXPECT_EQ(phone_lobbies(phones.back()), 0u);
  sim.advance(1.0);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_FALSE(room->lobby_task);
}

// The clock does not move before the first counts are read, so these sends can only have happened
// inside push_lobby itself. The later wait proves that they left no request behind for a flusher
// to repeat.
TEST_F(LobbyTest, ResumeAndHostOnlySendAtOnce) {
  auto a = join("A");
  // A host coming back mid-game: a resume, to the host only, without waiting.
  push_lobby(room, /*resume=*/true, /*host_only=*/true);
  ASSERT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(host->last("lobby")["resume"], true);
  push_lobby(room, false, /*host_only=*/true);
  ASSERT_EQ(host->count("lobby"), 2u);
  EXPECT_EQ(host->last("lobby")["resume"], false);
  EXPECT_EQ(phone_lobbies(a), 0u);
  // A resume alone is not held back either, and goes to every screen.
  push_lobby(room, /*resume=*/true);
  EXPECT_EQ(host->count("lobby"), 3u);
  EXPECT_EQ(phone_lobbies(a), 1u);
  EXPECT_FALSE(a.ws->last("lobby").contains("resume"));
  sim.advance(1.0);
  EXPECT_EQ(host->count("lobby"), 3u) << "nothing was left owed";
  EXPECT_EQ(phone_lobbies(a), 1u);
}

TEST_F(LobbyTest, FlusherLeftOnAStoppedLoopDoesNotBlockNewSends) {
  auto a = join("A");
  {
    // A server run that stops before its flusher fires.
    auto* old_sim = new runtime::SimLoop();
    // The newest loop is the running one, so this flusher belongs to it and not to `sim`.
    push_lobby(room);
    ASSERT_TRUE(room->lobby_task);
    // Destroying the loop leaves the room with a task that can no longer fire. If push_lobby only
    // asked whether a task was set, it would wait for this one forever and the lobby would never
    // go out again.
    delete old_sim;
  }
  // `sim` is the running loop again; the stranded flusher does not count.
  runtime::RunningScope scope(&sim.loop());
  push_lobby(room);
  sim.advance(0.25);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(phone_lobbies(a), 1u);
}

// A flusher has to keep the room alive until the window closes, which a bare reference cannot do.
// push_lobby therefore looks up the shared owner in ROOMS, and sends directly when there is none.
TEST_F(LobbyTest, RoomHeldByReferenceIsCoalescedThroughTheRegistry) {
  auto a = join("A");
  Room& ref = *room;
  push_lobby(ref);
  push_lobby(ref);
  EXPECT_EQ(host->count("lobby"), 0u);
  sim.advance(0.25);
  EXPECT_EQ(host->count("lobby"), 1u);

  // A room nobody registered cannot be held by a flusher: sent at once.
  auto loose = make_room("ZZZZ");
  auto loose_host = std::make_shared<FakeConnection>();
  loose->host = loose_host;
  push_lobby(*loose);
  EXPECT_EQ(loose_host->count("lobby"), 1u);
}

// Uses no fixture, since LobbyTest always has a running loop. It must therefore clear ROOMS
// itself, before and after.
TEST(LobbyNoLoop, WithoutAnEventLoopTheLobbyIsSentAtOnce) {
  ROOMS().clear();
  auto room = make_room("ABCD");
  ROOMS().add(room);
  auto host = std::make_shared<FakeConnection>();
  room->host = host;
  push_lobby(room);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_FALSE(room->lobby_dirty);
  EXPECT_FALSE(room->lobby_task);
  ROOMS().clear();
}

// ---------------------------------------------------------------- contents

TEST_F(LobbyTest, HostCopyCarriesEveryFieldAndWholePhotos) {
  auto a = join("A", 30, Json{{"photo", PHOTO}});
  auto b = join("B");
  auto gone = join("Gone");
  gone.player->connected = false;
  // "nope" is no installed pack. It must be dropped from "selected_packs", which is expected to
  // hold "beta" alone.
  b.player->picked_packs = {"beta", "nope"};
  room->active_setup = "Friday";

  const Json lobby = lobby_for_host(*room);
  EXPECT_EQ(keys_of(lobby),
            (std::vector<std::string>{"type", "code", "players", "categories", "settings", "team_mode", "teams",
                                      "team_standings", "resume", "packs", "pack_errors", "override_enabled",
                                      "override_packs", "override_categories", "selected_packs", "setups",
                                      "first_run", "active_setup", "lan_ips", "age_gate"}));
  EXPECT_EQ(lobby["code"], room->code);
  ASSERT_EQ(lobby["players"].size(), 3u) << "every player, the dropped one too";
  EXPECT_EQ(lobby["players"][0]["avatar"]["photo"], PHOTO);
  EXPECT_EQ(lobby["players"][1]["pid"], "pB");
  EXPECT_EQ(lobby["players"][1]["away"], false);
  EXPECT_EQ(lobby["players"][2]["pid"], "pGone");
  EXPECT_EQ(lobby["players"][2]["away"], true);
  EXPECT_EQ(lobby_for_player(*room, *b.player)["players"].size(), 2u) << "a phone lists connected players only";
  EXPECT_EQ(lobby["settings"], room->settings);
  EXPECT_EQ(lobby["team_mode"], false);
  EXPECT_TRUE(lobby["teams"].is_null());
  EXPECT_TRUE(lobby["team_standings"].is_null());
  // Packs without their logos, marked instead.
  ASSERT_EQ(lobby["packs"].size(), 2u);
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(lobby["packs"][0], (Json{{"id", "alpha"}, {"name", "Alpha"}, {"haslogo", true}}));
  EXPECT_EQ(lobby["packs"][1], (Json{{"id", "beta"}, {"name", "Beta"}}));
  EXPECT_EQ(lobby["selected_packs"], (Json{"beta"}));
  EXPECT_EQ(lobby["active_setup"], "Friday");
  EXPECT_EQ(lobby["first_run"], true);
  EXPECT_TRUE(lobby["lan_ips"].is_array());
  EXPECT_FALSE(lobby["lan_ips"].empty());
  // Every category open to the room, adult one included (allowed, all adults).
  std::vector<std::string> cats;
  for (const auto& c : lobby["categories"]) cats.push_back(c["id"]);
  std::sort(cats.begin(), cats.end());
  EXPECT_EQ(cats, (std::vector<std::string>{"bar", "space", "sport"}));
}

// The gate names the youngest player, and among equals the one who joined first: Blank and Blank2
// are both 0, and Blank is reported even though it has dropped out.
TEST_F(LobbyTest, HostCopyNamesThePlayerWhoseAgeHoldsQuestionsBack) {
  EXPECT_TRUE(lobby_for_host(*room)["age_gate"].is_null()) << "nobody in the room";
  join("Ann", 30);
  EXPECT_TRUE(lobby_for_host(*room)["age_gate"].is_null()) << "grown-ups hold nothing back";
  join("Kid", 9);
  auto blank = join("Blank", 0);  // an age left blank arrives as 0
  join("Blank2", 0);
  blank.player->connected = false;  // the gate counts every player, connected or not
  struct {
    const char* what;
    bool allow_adult;
    long long held_back;
  } cases[] = {
      {"adult questions are out anyway", false, 1},
      {"adult questions allowed: the gate holds them back too", true, 2},
  };
  for (const auto& c : cases) {
    // With adult questions off, q2 is already out for another reason, so only q4 counts as held
    // back by age (1). With them on, age holds back both q4 and q2 (2).
    room->settings["allow_adult"] = c.allow_adult;
    const Json gate = lobby_for_host(*room)["age_gate"];
    EXPECT_EQ(gate, (Json{{"pid", "pBlank"}, {"name", "Blank"}, {"age", 0}, {"held_back", c.held_back}})) << c.what;
  }
  EXPECT_FALSE(lobby_for_player(*room, *phones[0].player).contains("age_gate")) << "the host's alone";
}

// The lone brace makes a file that cannot be parsed, which must give one error naming it. The
// setups are saved out of order to show that the lobby lists them sorted by name.
TEST_F(LobbyTest, HostCopyFollowsSetupsTourAndPackErrors) {
  content::testkit::write_file(content() / "packs" / "broken.json", "{");
  content::reload_packs();
  save_setups(Json{{"zeta", Json::object()}, {"Alpha", Json::object()}, {"beta", Json::object()}});
  mark_tour_done();
  const Json lobby = lobby_for_host(*room);
  EXPECT_EQ(lobby["setups"], (Json{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(lobby["first_run"], false);
  ASSERT_EQ(lobby["pack_errors"].size(), 1u);
  EXPECT_NE(lobby["pack_errors"][0].get<std::string>().find("broken.json"), std::string::npos);
}

TEST_F(LobbyTest, PhoneCopyHasSharedFieldsWithMarkersThenItsOwn) {
  auto a = join("A", 30, Json{{"photo", PHOTO}, {"bg", 1}});
  auto kid = join("Kid", 10);
  // Picking only alpha narrows this phone's own categories to "space", while the room's list still
  // has "sport" from beta.
  kid.player->picked_packs = {"alpha"};
  kid.player->picked_categories = {"space"};
  kid.player->category = "space";
  room->stream_music = true;

  const Json lobby = lobby_for_player(*room, *kid.player);
  EXPECT_EQ(keys_of(lobby),
            (std::vector<std::string>{"type", "code", "players", "categories", "settings", "team_mode", "teams",
                                      "team_standings", "you", "your_category", "your_team", "your_team_meta",
                                      "packs", "your_packs", "your_categories", "your_available_categories",
                                      "override_enabled", "music_stream", "moments_stream", "gifs_stream",
                                      "online_mode"}));
  const Json& pa = lobby["players"][0]["avatar"];
  EXPECT_FALSE(pa.contains("photo"));
  EXPECT_EQ(pa["haspic"], true);
  EXPECT_EQ(pa["bg"], 1);
  EXPECT_EQ(lobby["you"], "pKid");
  EXPECT_EQ(lobby["your_category"], "space");
  EXPECT_TRUE(lobby["your_team"].is_null());
  EXPECT_TRUE(lobby["your_team_meta"].is_null());
  EXPECT_EQ(lobby["your_packs"], (Json{"alpha"}));
  EXPECT_FALSE(lobby["packs"][0].contains("logo"));
  // The youngest player is 10: the adult category is gone everywhere, and the
  // phone's own list covers only its picked pack.
  std::vector<std::string> room_cats, own_cats;
  for (const auto& c : lobby["categories"]) room_cats.push_back(c["id"]);
  for (const auto& c : lobby["your_available_categories"]) own_cats.push_back(c["id"]);
  std::sort(room_cats.begin(), room_cats.end());
  EXPECT_EQ(room_cats, (std::vector<std::string>{"space", "sport"}));
  EXPECT_EQ(own_cats, (std::vector<std::string>{"space"}));
  EXPECT_EQ(lobby["music_stream"], true);
  EXPECT_EQ(lobby["moments_stream"], false);
}

TEST_F(LobbyTest, SendReachesConnectedPhonesOnlyAndStartsThePictureTrickle) {
  auto a = join("A", 30, Json{{"photo", PHOTO}});
  auto b = join("B");
  auto off = join("Off");
  off.player->connected = false;
  // Called directly, so there is no window to wait for. The phones get their copies before the
  // loop is turned, and the pictures only after it.
  _send_lobby(*room);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(phone_lobbies(a), 1u);
  EXPECT_EQ(phone_lobbies(b), 1u);
  EXPECT_EQ(phone_lobbies(off), 0u);
  EXPECT_EQ(b.ws->last("lobby")["you"], "pB");
  // Photos and logos follow the lobby through the trickle, one per message.
  sim.settle();
  // A's photo is the only one in the room and alpha's logo the only logo, hence one message of
  // each.
  EXPECT_EQ(b.ws->count("avatar"), 1u);
  EXPECT_EQ(b.ws->count("pack_logo"), 1u);
  EXPECT_EQ(host->count("pack_logo"), 1u);
}

// ---------------------------------------------------------------- teams

std::string team_names_of(const Room& room) {
  std::string out;
  // Lists players in room order, with "-" for no team and a space after each one, the last
  // included.
  for (const auto& p : room.players) out += p->name + "=" + (p->team ? std::to_string(*p->team) : "-") + " ";
  return out;
}

TEST_F(LobbyTest, DealingAndPinningFollowTheWorkedExample) {
  for (const char* n : {"A", "B", "C", "D", "E"}) join(n);
  apply_settings(*room, Json{{"team_mode", true}, {"team_count", 3}});
  EXPECT_EQ(team_names_of(*room), "A=0 B=1 C=2 D=0 E=1 ");

  // Pinned players are counted first, then the others go in join order to the smallest team, the
  // lowest number winning a tie. With C on 0, A takes 1 and B takes 2; all teams are then level,
  // so D takes 0, and E takes 1.
  EXPECT_TRUE(set_team(*room, "pC", 0));
  EXPECT_EQ(team_names_of(*room), "A=1 B=2 C=0 D=0 E=1 ");
  EXPECT_TRUE(phones[2].player->team_pinned);

  // Released back to the deal.
  EXPECT_TRUE(set_team(*room, "pC", Json()));
  EXPECT_FALSE(phones[2].player->team_pinned);
  EXPECT_EQ(team_names_of(*room), "A=0 B=1 C=2 D=0 E=1 ");
}

TEST_F(LobbyTest, SetTeamRefusesWhatItCannotPlace) {
  join("A");
  apply_settings(*room, Json{{"team_mode", true}, {"team_count", 3}});
  struct {
    const char* what;
    std::string pid;
    Json team;
    bool changed;
  } cases[] = {
      {"unknown player", "nobody", 1, false},
      {"not a number", "pA", "blue", false},
      {"beyond the teams in play", "pA", 3, false},
      {"negative", "pA", -1, false},
      {"number as text", "pA", "2", true},
      {"fraction cut", "pA", 1.7, true},
  };
  // The cases run in order on the same player. With three teams the valid numbers are 0 to 2; the
  // text "2" is read as a number, and 1.7 is cut to 1, which is the team left at the end.
  for (const auto& c : cases) EXPECT_EQ(set_team(*room, c.pid, c.team), c.changed) << c.what;
  EXPECT_EQ(room->players[0]->team, 1);
}

TEST_F(LobbyTest, LoweringTheTeamCountReleasesPinsBeyondIt) {
  for (const char* n : {"A", "B", "C", "D"}) join(n);
  apply_settings(*room, Json{{"team_mode", true}, {"team_count", 4}});
  ASSERT_TRUE(set_team(*room, "pA", 3));
  ASSERT_TRUE(set_team(*room, "pB", 2));
  ASSERT_TRUE(set_team(*room, "pC", 0));
  // Only the count is given, so team mode stays on. The pins on 3 and 2 now lie outside 0 to 1 and
  // are released; C's pin on 0 holds. Dealing round it, A takes 1, B takes 0 on a tie, and D takes
  // 1.
  apply_settings(*room, Json{{"team_count", 2}});
  EXPECT_FALSE(phones[0].player->team_pinned);
  EXPECT_FALSE(phones[1].player->team_pinned);
  EXPECT_TRUE(phones[2].player->team_pinned);
  // C stays on Red; A, B, D are dealt around it.
  EXPECT_EQ(team_names_of(*room), "A=1 B=0 C=0 D=1 ");

  // Team mode off: nobody has a team, but a pin survives for next time.
  apply_settings(*room, Json{{"team_mode", false}});
  EXPECT_EQ(team_names_of(*room), "A=- B=- C=- D=- ");
  EXPECT_TRUE(phones[2].player->team_pinned);

  release_all_teams(*room);
  EXPECT_FALSE(phones[2].player->team_pinned);
}

TEST_F(LobbyTest, InAGameTeamsStayAsDealtAndANewcomerJoinsTheSmallestTeam) {
  for (const char* n : {"A", "B", "C", "D", "E", "F", "G"}) join(n);
  apply_settings(*room, Json{{"team_mode", true}, {"team_count", 3}});
  ASSERT_EQ(team_names_of(*room), "A=0 B=1 C=2 D=0 E=1 F=2 G=0 ");
  room->state = "question";
  // Without A and B, team 0 has D and G, team 1 only E, and team 2 C and F. The sizes are uneven
  // on purpose: a fresh deal would move players, and H has one smallest team to join, number 1.
  room->remove_player("pA");
  room->remove_player("pB");
  assign_teams(*room);  // what a kick does
  EXPECT_EQ(team_names_of(*room), "C=2 D=0 E=1 F=2 G=0 ") << "nobody changes team mid-game";
  join("H");
  assign_teams(*room);  // what a join does
  EXPECT_EQ(team_names_of(*room), "C=2 D=0 E=1 F=2 G=0 H=1 ") << "the newcomer joins the smallest team";

  // Back in the lobby, the next deal is afresh.
  room->state = "over";
  assign_teams(*room);
  EXPECT_EQ(team_names_of(*room), "C=0 D=1 E=2 F=0 G=1 H=2 ");
}

TEST_F(LobbyTest, TeamMetaUsesHostNamesWhenTheyAreNotBlank) {
  // Covers a blank name, one to trim, a null and one too long. Blank and null fall back to the
  // built-in name, and the long one is cut to 24 characters.
  apply_settings(*room, Json{{"team_names", {"   ", "  The Owls  ", nullptr, "A very long team name that goes on"}}});
  EXPECT_EQ(team_meta(0, room.get()), (Json{{"name", "Red"}, {"emoji", "\U0001F534"}, {"color", "#ff5c6c"}}));
  EXPECT_EQ(team_meta(1, room.get())["name"], "The Owls");
  EXPECT_EQ(team_meta(2, room.get())["name"], "Green");
  EXPECT_EQ(team_meta(3, room.get())["name"], "A very long team name th");
  EXPECT_EQ(team_meta(5)["name"], "Blue") << "numbers wrap round the four teams";
  // Number 5 wraps to 1, whose name this room has replaced; the colour stays the built-in one.
  EXPECT_EQ(team_meta(5, room.get())["color"], "#4da6ff");
}

TEST_F(LobbyTest, TeamStandingsAddScoresAndOrderByThem) {
  for (const char* n : {"A", "B", "C", "D", "E"}) join(n);
  EXPECT_EQ(team_standings(*room), Json::array()) << "empty with team mode off";
  apply_settings(*room, Json{{"team_mode", true}, {"team_count", 3}});
  // Red A, D; Blue B, E; Green C.
  phones[0].player->score = 100;
  phones[3].player->score = 50;
  phones[1].player->score = 150;
  phones[2].player->score = 300;
  phones[4].player->connected = false;  // gone players still count
  const Json rows = team_standings(*room);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Json{{"id", 2}, {"name", "Green"}, {"emoji", "\U0001F7E2"}, {"color", "#3de0a0"},
                           {"score", 300}, {"members", 1}}));
  // Red and Blue tie on 150: team order decides.
  EXPECT_EQ(rows[1]["id"], 0);
  EXPECT_EQ(rows[1]["members"], 2);
  EXPECT_EQ(rows[2]["id"], 1);
  EXPECT_EQ(rows[2]["score"], 150);

  const Json lobby = lobby_for_player(*room, *phones[1].player);
  EXPECT_EQ(lobby["teams"].size(), 3u);
  EXPECT_EQ(lobby["teams"][1], (Json{{"name", "Blue"}, {"emoji", "\U0001F535"}, {"color", "#4da6ff"}, {"id", 1}}));
  EXPECT_EQ(lobby["team_standings"], rows);
  EXPECT_EQ(lobby["your_team"], 1);
  EXPECT_EQ(lobby["your_team_meta"]["name"], "Blue");
}

}  // namespace

// ---------------------------------------------------------------- shared body

// Each phone's lobby is spliced from text serialised once per send; it must
// read as exactly the message built whole for that phone.
TEST_F(LobbyTest, SplicedPhoneLobbyIsTheWholeMessage) {
  auto a = join("A", 30, Json{{"photo", PHOTO}, {"bg", 2}});
  // The name holds quotes, a backslash and text that looks like the "players" field, so splicing
  // that searched for the field or skipped escaping would break the message.
  auto q = join("Quote\"s \\ \"players\":0", 12);
  auto gone = join("Gone");
  gone.player->connected = false;
  q.player->picked_packs = {"alpha"};
  q.player->category = "space";
  q.player->picked_categories = {"space", "sea"};
  const struct {
    const char* what;
    Json settings;
  } kCases[] = {
      {"teams off", Json::object()},
      {"teams on, odd names", Json{{"team_mode", true}, {"team_count", 3},
                                   {"team_names", Json{"\"players\":0", "", "}{"}}}},
  };
  for (const auto& c : kCases) {
    // Written straight into the settings, past apply_settings, so the odd names arrive untouched.
    // That is also why assign_teams has to be called by hand afterwards.
    for (const auto& [k, v] : c.settings.items()) room->settings[k] = v;
    assign_teams(*room);
    for (const auto& ph : {a, q}) {
      const Json expected = lobby_for_player(*room, *ph.player);
      EXPECT_EQ(Json::parse(_phone_lobby_text(*room, *ph.player)), expected) << c.what << " " << ph.player->name;
    }
    // What push sends is the same text.
    const std::size_t before = a.ws->sent.size();
    // The loop is not turned here, so the picture trickle adds nothing and the lobby is the one
    // new message.
    _send_lobby(*room);
    ASSERT_EQ(a.ws->sent.size(), before + 1) << c.what;
    EXPECT_EQ(a.ws->sent.back(), lobby_for_player(*room, *a.player)) << c.what;
    EXPECT_EQ(phone_lobbies(gone), 0u);
  }
}

TEST_F(LobbyTest, BigRoomsCutThePhonesListButNotTheHosts) {
  for (int i = 0; i < 60; ++i) join("N" + std::to_string(i));
  join("Gone").player->connected = false;  // not on the phones' list, not counted
  const struct {
    int index;
    std::size_t rows;
    const char* last;
  } kCases[] = {{0, 20, "pN19"}, {21, 24, "pN23"}, {30, 25, "pN32"}, {59, 23, "pN59"}};
  // A cut list is the first 20 players plus the reader with up to two neighbours on each side,
  // without repeats. Index 0 lies within the 20; 21 adds rows 20 to 23 (24 in all); 30 adds 28 to
  // 32 (25); 59 has nobody after it and adds 57 to 59 (23).
  for (const auto& c : kCases) {
    const Player& me = *phones[c.index].player;
    const Json lobby = Json::parse(_phone_lobby_text(*room, me));
    const Json& list = lobby["players"];
    EXPECT_EQ(lobby["players_total"], 60) << c.index;
    ASSERT_EQ(list.size(), c.rows) << c.index;
    EXPECT_EQ(list[0]["pid"], "pN0");
    EXPECT_EQ(list[19]["pid"], "pN19");
    EXPECT_EQ(list.back()["pid"], c.last) << c.index;
    bool mine = false;
    for (const auto& row : list) mine = mine || row["pid"] == me.pid;
    EXPECT_TRUE(mine) << c.index;
    // Everything else is the whole message's.
    Json whole = lobby_for_player(*room, me);
    // Only the list and its total may differ from the uncut message, so both are taken out before
    // the rest is compared.
    Json rest = lobby;
    rest.erase("players");
    rest.erase("players_total");
    whole.erase("players");
    EXPECT_EQ(rest, whole) << c.index;
  }
  EXPECT_EQ(lobby_for_host(*room)["players"].size(), 61u) << "the host's list is whole, the dropped player too";
  EXPECT_FALSE(lobby_for_host(*room).contains("players_total"));
}
