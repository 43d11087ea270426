#pragma once
// A small room built by hand for the commentary, highlight and review tests:
// players with scores and per-question history, a host page that records
// what it is sent, and the final board as the leaderboard would give it.
#include <memory>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "tests/support/fake_connection.h"

namespace ploverly::testkit {

/// One history entry as the trivia reveal records it. `yours` empty = no
/// answer; secs < 0 = not timed.
inline Json entry(bool answered, bool right, double secs = 5.0, int others_right = 1,
                  const std::string& category = "cat", const std::string& q = "Q?") {
  return Json{{"secs", answered && secs >= 0 ? Json(secs) : Json()},
              {"others_right", others_right},
              {"q", q},
              {"correct", "Right"},
              {"yours", answered ? Json(right ? "Right" : "Wrong") : Json()},
              {"right", answered && right},
              {"category", category},
              {"pack", "p"}};
}

struct ScriptedRoom {
  std::shared_ptr<Room> room = std::make_shared<Room>("ABCD");
  std::shared_ptr<FakeConnection> host = std::make_shared<FakeConnection>();

  ScriptedRoom() {
    room->host = host;
    room->state = "reveal";
  }

  Player& add(const std::string& name, int score = 0) {
    auto p = std::make_shared<Player>("p" + std::to_string(room->players.size() + 1), name, 0,
                                      std::make_shared<FakeConnection>(), Json::object());
    p->score = score;
    room->add_player(p);
    return *p;
  }

  /// Rows {pid, name, score} highest score first, equal scores in join order.
  Json board() const {
    std::vector<PlayerPtr> ps = room->players;
    std::stable_sort(ps.begin(), ps.end(), [](const PlayerPtr& a, const PlayerPtr& b) { return a->score > b->score; });
    Json rows = Json::array();
    for (const auto& p : ps) rows.push_back(Json{{"pid", p->pid}, {"name", p->name}, {"score", p->score}});
    return rows;
  }

  std::vector<std::string> banter_events() const {
    std::vector<std::string> out;
    for (const auto& m : host->of_type("banter")) out.push_back(m["event"].get<std::string>());
    return out;
  }
};

}  // namespace ploverly::testkit
