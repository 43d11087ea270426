#pragma once
// A room in simulated time with a recording host page and recording phones,
// built directly (no handshake), plus a small pack table to plan from.
#include <memory>
#include <string>
#include <vector>

#include "content/packs.h"
#include "content/pack_loader.h"
#include "server/core/rooms.h"
#include "tests/core/conn_fixture.h"
#include "tests/support/ledger_invariant.h"

namespace ploverly::testkit {

class GameTest : public ConnTest {
 protected:
  void SetUp() override {
    ConnTest::SetUp();
    content::install_pack_db(Json::object());
  }
  void TearDown() override {
    if (room) {
      // Stop whatever the game left running before the room goes.
      for (runtime::Task* t : {&room->start_task, &room->game->timer_task, &room->game->reveal_task, &room->game->hold_task})
        t->cancel();
      sim.settle();
    }
    content::install_pack_db(Json::object());
    ConnTest::TearDown();
  }

  /// A registered room with a host page and `n` phones named P0, P1, ...
  void make_room_with(int n) {
    room = make_room("ABCD");
    ROOMS().add(room);
    host = std::make_shared<FakeConnection>();
    room->host = host;
    for (int i = 0; i < n; ++i) add_phone("P" + std::to_string(i));
  }
  PlayerPtr add_phone(const std::string& name) {
    auto ws = std::make_shared<FakeConnection>();
    auto p = std::make_shared<Player>("pid" + std::to_string(room->players.size()), name, 30, ws, Json::object());
    room->add_player(p);
    phones.push_back(ws);
    return p;
  }
  FakeConnection& phone_of(int i) { return *phones.at(static_cast<std::size_t>(i)); }
  PlayerPtr player(int i) { return room->players.at(static_cast<std::size_t>(i)); }

  /// One pack "p" with one category and `n` four-option questions.
  static void install_questions(int n) {
    Json qs = Json::array();
    for (int i = 0; i < n; ++i)
      qs.push_back(Json{{"category", "gen"},
                        {"text", "Question " + std::to_string(i)},
                        {"options", {"A", "B", "C", "D"}},
                        {"answer", 0}});
    Json pack{{"id", "p"}, {"categories", {{{"id", "gen"}, {"name", "General"}}}}, {"questions", qs}};
    auto r = content::load_pack_text("p.json", pack.dump());
    Json db = Json::object();
    db["p"] = *r.pack;
    content::install_pack_db(db);
  }

  /// Turn every bonus round off, so a plan holds trivia only.
  void trivia_only() {
    for (auto& [k, v] : room->settings.items())
      if (k.rfind("bonus_", 0) == 0) v = false;
    room->settings["bonus_guesswho"] = false;
  }

  RoomPtr room;
  FakePtr host;
  std::vector<FakePtr> phones;
};

}  // namespace ploverly::testkit
