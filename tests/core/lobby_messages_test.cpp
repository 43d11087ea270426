// The lobby's messages through the sockets the way the pages send them: a
// phone's pack and category picks, and the host's teams, settings, saved
// setups and rescan.
#include <gtest/gtest.h>

#include "content/packs.h"
#include "server/game/settings.h"
#include "tests/content/temp_home.h"
#include "tests/core/conn_fixture.h"

namespace ploverly::testkit {
namespace {

// Sends the messages a host page and phones send, over the fixture's connections, then checks both
// the room's own state and what each screen was sent. The fixture puts three small packs on disk
// and loads them for each test, then leaves an empty pack database behind. Effects on the room or
// a player can be read straight after say, but a pushed lobby is held for a short window, so the
// clock must be advanced before the last lobby is read or lobbies are counted. Calls to forget
// drop earlier messages, so that a count covers one step.
class LobbyMessages : public ConnTest {
 protected:
  void SetUp() override {
    ConnTest::SetUp();
    content::ensure_packs_folder();
    // With adult content off, alpha and beta together offer four open categories (space, maths,
    // sport, art), one more than a player may pick. That surplus is what lets the limit of three
    // be seen.
    write_pack("alpha", R"({"id": "alpha", "name": "Alpha",
      "categories": [{"id": "space", "name": "Space"}, {"id": "bar", "name": "Bar", "adult": true},
                     {"id": "maths", "name": "Maths"}],
      "questions": [{"category": "space", "text": "q", "options": ["a", "b"], "answer": 0},
                    {"category": "bar", "text": "q", "options": ["a", "b"], "answer": 0},
                    {"category": "maths", "text": "q", "options": ["a", "b"], "answer": 0}]})");
    write_pack("beta", R"({"id": "beta", "name": "Beta",
      "categories": [{"id": "sport", "name": "Sport"}, {"id": "art", "name": "Art"}],
      "questions": [{"category": "sport", "text": "q", "options": ["a", "b"], "answer": 0},
                    {"category": "art", "text": "q", "options": ["a", "b"], "answer": 0}]})");
    write_pack("gamma", R"({"id": "gamma", "name": "Gamma", "categories": [{"id": "film", "name": "Film"}],
      "questions": [{"category": "film", "text": "q", "options": ["a", "b"], "answer": 0}]})");
    content::reload_packs();
  }
  void TearDown() override {
    ConnTest::TearDown();
    // The pack database is reached through a global accessor, so it is emptied here to keep these
    // packs from leaking into the next test.
    content::install_pack_db(Json::object());
  }
  static void write_pack(const std::string& id, const std::string& text) {
    // Only the file name gets the prefix. The pack is still known by the id inside its JSON, so
    // "delta" is written to zz_delta.json but looked up as "delta".
    content::testkit::write_file(content::CONTENT_PACKS() / ("zz_" + id + ".json"), text);
  }
};

TEST_F(LobbyMessages, PhonePicksKeepOnlyWhatIsOpenAndWithinTheLimits) {
  auto [host, room] = new_room();
  room->settings["allow_adult"] = false;
  auto ann = join(room, "Ann");
  auto p = room->find_player(ann->last("joined")["pid"]);
  // One message and what the player must hold after it. The steps share one player and build on
  // each other, so their order matters. In the second step "bar" is adult, 7 is not text and
  // "film" belongs to a pack not picked; space, sport and maths then fill the three places and
  // "art" is left out. The first one kept, "space", becomes the category.
  struct Step {
    const char* what;
    Json msg;
    std::vector<std::string> packs, cats;
    std::optional<std::string> category;
  } steps[] = {
      {"two known packs at most", {{"type", "pick_packs"}, {"packs", {"alpha", "nope", "beta", "gamma"}}},
       {"alpha", "beta"}, {}, std::nullopt},
      {"open categories only, three at most",
       {{"type", "pick_categories"}, {"categories", {"bar", "space", 7, "sport", "film", "maths", "art"}}},
       {"alpha", "beta"}, {"space", "sport", "maths"}, "space"},
      {"not a list changes nothing", {{"type", "pick_categories"}, {"categories", "art"}},
       {"alpha", "beta"}, {"space", "sport", "maths"}, "space"},
      {"categories of a pack let go go with it", {{"type", "pick_packs"}, {"packs", {"beta"}}},
       {"beta"}, {"sport"}, "space"},
      {"one category", {{"type", "category"}, {"category", "art"}}, {"beta"}, {"art"}, "art"},
      {"a closed one clears the pick", {{"type", "category"}, {"category", "bar"}}, {"beta"}, {}, std::nullopt},
      {"an empty list clears it too", {{"type", "pick_categories"}, {"categories", Json::array()}},
       {"beta"}, {}, std::nullopt},
  };
  for (const auto& st : steps) {
    host->forget();
    say(ann, st.msg);
    // One second is well past the window that holds lobbies back, so the push from this step is
    // out before it is counted, and none is left to be counted in the next step.
    sim.advance(1);
    EXPECT_EQ(p->picked_packs, st.packs) << st.what;
    EXPECT_EQ(p->picked_categories, st.cats) << st.what;
    EXPECT_EQ(p->category, st.category) << st.what;
    // A message that is ignored pushes nothing.
    EXPECT_EQ(host->count("lobby"), msg::field(st.msg, "categories").is_string() ? 0u : 1u) << st.what;
  }
  // With adult content allowed, the adult category opens.
  room->settings["allow_adult"] = true;
  // The steps above ended with beta as the only picked pack, so alpha has to be picked again
  // before its category "bar" can be open to Ann.
  say(ann, Json{{"type", "pick_packs"}, {"packs", {"alpha"}}});
  say(ann, Json{{"type", "category"}, {"category", "bar"}});
  EXPECT_EQ(p->category, std::optional<std::string>("bar"));
}

TEST_F(LobbyMessages, HostTeamsAndSettingsThroughTheSocket) {
  auto [host, room] = new_room();
  auto ann = join(room, "Ann");
  auto bob = join(room, "Bob");
  const std::string pid = ann->last("joined")["pid"];
  say(host, Json{{"type", "settings"}, {"settings", {{"team_mode", true}, {"team_count", 3}}}});
  sim.advance(1);
  EXPECT_EQ(room->settings["team_mode"], true);
  EXPECT_EQ(room->settings["team_count"], 3);
  EXPECT_EQ(host->last("lobby")["settings"]["team_count"], 3);

  // With three teams the numbers run from 0 to 2, so 2 is the highest that can be taken. Naming a
  // player also pins them, which keeps later deals from moving them.
  say(host, Json{{"type", "set_team"}, {"pid", pid}, {"team", 2}});
  auto p = room->find_player(pid);
  EXPECT_EQ(p->team, std::optional<int>(2));
  EXPECT_TRUE(p->team_pinned);
  // No pid: every pin is released and the teams dealt again.
  say(host, Json{{"type", "set_team"}});
  EXPECT_FALSE(p->team_pinned);
  // A settings message that is not a map changes nothing and still answers.
  host->forget();
  say(host, Json{{"type", "settings"}, {"settings", "team_count=1"}});
  sim.advance(1);
  EXPECT_EQ(room->settings["team_count"], 3);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(host->count("error"), 0u);
}

TEST_F(LobbyMessages, SavedSetupsThroughTheSocket) {
  auto [host, room] = new_room();
  say(host, Json{{"type", "settings"}, {"settings", {{"team_count", 4}}}});
  // The name is trimmed before it is stored, so the setup is listed, applied and deleted as
  // "Friday".
  say(host, Json{{"type", "save_setup"}, {"name", "  Friday  "}});
  sim.advance(1);
  EXPECT_EQ(room->active_setup, std::optional<std::string>("Friday"));
  EXPECT_EQ(host->last("lobby")["setups"], Json({"Friday"}));
  EXPECT_NE(log().find("setup.saved"), std::string::npos);

  // The built-in default has two teams, and Friday was saved with four, so each switch shows in
  // team_count. Applying the default also leaves no setup marked active.
  say(host, Json{{"type", "apply_setup"}, {"name", DEFAULT_SETUP}});
  EXPECT_EQ(room->settings["team_count"], 2);
  EXPECT_FALSE(room->active_setup);
  EXPECT_EQ(host->last("settings_set")["settings"], room->settings);

  say(host, Json{{"type", "apply_setup"}, {"name", "Friday"}});
  EXPECT_EQ(room->settings["team_count"], 4);
  EXPECT_EQ(room->active_setup, std::optional<std::string>("Friday"));
  EXPECT_NE(log().find("setup.applied"), std::string::npos);

  // Friday is the active setup at this point, so deleting it must clear active_setup as well as
  // the list.
  say(host, Json{{"type", "delete_setup"}, {"name", "Friday"}});
  sim.advance(1);
  EXPECT_FALSE(room->active_setup);
  EXPECT_EQ(host->last("lobby")["setups"], Json::array());
}

TEST_F(LobbyMessages, RescanReloadsPacksInTheLobbyOnly) {
  auto [host, room] = new_room();
  // Taken before the new file is written. Writing alone does not change the loaded packs; only a
  // rescan that is accepted raises the count by one.
  const std::size_t before = content::PACK_DB().size();
  write_pack("delta", R"({"id": "delta", "name": "Delta"})");
  room->state = "question";
  say(host, Json{{"type", "rescan"}});
  EXPECT_EQ(host->count("packs_reloaded"), 0u) << "reloaded mid-game";
  EXPECT_EQ(content::PACK_DB().size(), before);

  room->state = "lobby";
  host->forget();
  say(host, Json{{"type", "rescan"}});
  sim.advance(1);
  ASSERT_EQ(host->count("packs_reloaded"), 1u);
  EXPECT_EQ(host->last("packs_reloaded")["count"], before + 1);
  EXPECT_TRUE(content::PACK_DB().contains("delta"));
  EXPECT_GE(host->count("lobby"), 1u);
}

// The big screen keeps a player whose phone dropped, marked away, until the
// phone is back; the phones' own lobbies list only who is connected.
TEST_F(LobbyMessages, BigScreenListsADroppedPlayerAsAwayUntilItIsBack) {
  auto [host, room] = new_room();
  auto ann = join(room, "Ann");
  auto bob = join(room, "Bob");
  const std::string bob_pid = bob->last("joined")["pid"];
  // The token is what lets a new connection claim the same player later, so it is saved before the
  // phone drops.
  const std::string bob_token = bob->last("joined")["token"];
  sim.advance(1);
  // Who the big screen lists, as "name:connected:away".
  auto shown = [&]() {
    std::vector<std::string> out;
    // Reads the newest lobby the host has, so the clock must be advanced after a change and before
    // calling this, or it reports the earlier list.
    const Json lobby = host->last("lobby");
    for (const auto& p : lobby["players"])
      out.push_back(p["name"].get<std::string>() + ":" + (p["connected"].get<bool>() ? "on" : "off") + ":" +
                    (p["away"].get<bool>() ? "away" : "here"));
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ann:on:here", "Bob:on:here"}));

  bob->drop();
  sim.advance(0.3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ann:on:here", "Bob:off:away"})) << "still listed, in join order";
  EXPECT_EQ(host->last("lobby")["players"][1]["pid"], bob_pid);
  const Json phone_list = ann->last("lobby")["players"];
  ASSERT_EQ(phone_list.size(), 1u) << "phones list the connected players only";
  EXPECT_EQ(phone_list[0]["name"], "Ann");
  EXPECT_FALSE(phone_list[0].contains("away"));

  auto again = open_phone();
  say(again, Json{{"type", "rejoin"}, {"code", room->code}, {"token", bob_token}});
  sim.advance(0.3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ann:on:here", "Bob:on:here"})) << "back: the same card, not a second one";
  EXPECT_EQ(again->last("lobby")["players"].size(), 2u);

  // A phone that is connected but has gone silent counts as away too.
  say(ann, Json{{"type", "beat"}});
  // Both phones are silent for these 13 seconds. Bob's empty pick then counts as a sign of life
  // from him and makes the room push a lobby, so only Ann shows as away.
  sim.advance(13);
  say(again, Json{{"type", "pick_packs"}, {"packs", Json::array()}});
  sim.advance(0.3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ann:on:away", "Bob:on:here"}));
  say(ann, Json{{"type", "beat"}});
  say(again, Json{{"type", "pick_packs"}, {"packs", Json::array()}});
  sim.advance(0.3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ann:on:here", "Bob:on:here"}));

  // The host can still remove a player who is away and not coming back.
  bob = again;
  // The name bob now refers to the connection that rejoined. The first one was dropped long ago,
  // so this is the one that has to go for Bob to be away again.
  bob->drop();
  sim.advance(0.3);
  say(host, Json{{"type", "kick"}, {"pid", bob_pid}});
  sim.advance(0.3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ann:on:here"}));
}

}  // namespace
}  // namespace ploverly::testkit
