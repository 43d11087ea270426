// Slow Reveal, played through the step walker over fake sockets on
// simulated time, with a real picture run through the stage maker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <vips/vips8>

#include "server/rounds/reveal.h"
#include "server/rounds/reveal_picture.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

/// A 640 × 480 picture with detail down to single pixels, as a data URI.
const std::string& picture() {
  // The lambda runs once, on the first call, so the tests share one picture and can compare its
  // URI for equality. The string is empty if libvips fails to start.
  static const std::string URI = [] {
    if (VIPS_INIT("reveal_test") != 0) return std::string();
    vips::VImage xy = vips::VImage::xyz(640, 480);
    // The source image holds each pixel's own coordinates, x in band 0 and y in band 1. Their XOR
    // changes from one pixel to the next, which is detail a coarse stage cannot keep. The modulo
    // brings the values into byte range before the cast.
    vips::VImage rgb = ((xy[0] ^ xy[1]) % 256).bandjoin(xy[0] % 256).bandjoin(xy[1] % 256).cast(VIPS_FORMAT_UCHAR);
    void* buf = nullptr;
    size_t len = 0;
    rgb.write_to_buffer(".png", &buf, &len);
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // closing NUL, hence the + 1: 10 bytes need 4 × 4 + 1 = 17. The length it returns leaves out
    // the NUL, which the later resize cuts off.
    std::string b64(4 * ((len + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), static_cast<unsigned char*>(buf),
                                  static_cast<int>(len));
    // libvips allocates this buffer with GLib and leaves it to the caller, so it is released with
    // g_free, once the encoder has read it.
    g_free(buf);
    b64.resize(static_cast<std::size_t>(n));
    return "data:image/png;base64," + b64;
  }();
  return URI;
}

Json item(int answer = 2, std::string image = picture()) {
  // `answer` counts from 0 into `options`, so the default of 2 means Lighthouse.
  return Json{{"image", std::move(image)},
              {"options", {"Owl", "Cat", "Lighthouse", "Kettle", "Tractor", "Moon"}},
              {"answer", answer},
              {"text", "Who or what is this?"},
              {"pack", "nopack"}};
}

class Reveal : public TriviaGame {
 protected:
  /// A plan of one Slow Reveal then one question, up to the rules card.
  void play_reveal(Json it = item()) {
    // The content and plan must be in place before the walker is spawned. Settling runs the tasks
    // without moving the clock on, so a readable picture leaves the game on its rules card when
    // this returns.
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "reveal"}, PlanStep{"trivia", 0}};
    room->game->reveal_round.queue = Json::array({std::move(it)});
    room->state = "reveal";
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  void past_card() { sim.advance(INTRO_SECS + 0.01); }
  /// To `secs` after the picture was sent.
  void at(double secs) { sim.advance(*room->game->reveal_round.started + secs - runtime::mono()); }
  // The choice is a Json value rather than a number so that tests can also send a string or null.
  void guess(std::size_t who, const Json& choice) {
    say(phones[who], Json{{"type", "reveal_answer"}, {"choice", choice}});
  }
  std::string token_of(std::size_t who) { return phones[who]->last("joined")["token"]; }
};

TEST_F(Reveal, EarlierRightGuessesScoreMoreAndTheResultListsThemEarliestFirst) {
  open({"Ann", "Bo", "Cy", "Di"});
  play_reveal();
  EXPECT_EQ(host->last("round_rules")["round"], "reveal");
  EXPECT_EQ(host->last("round_rules")["title"], "Slow Reveal");
  EXPECT_EQ(host->count("reveal_prompt"), 0u);  // the card comes first

  past_card();
  ASSERT_EQ(room->state, "reveal_guess");
  const Json hp = host->last("reveal_prompt");
  EXPECT_EQ(hp["secs"], 25.0);
  EXPECT_EQ(hp["lockout"], 0.12);
  EXPECT_EQ(hp["answered"], 0);
  EXPECT_EQ(hp["players"], 4);
  EXPECT_EQ(hp["options"].size(), 6u);
  EXPECT_TRUE(hp["image"].is_string());
  const Json pp = phones[0]->last("reveal_prompt");
  EXPECT_FALSE(pp.contains("image")) << "the picture is not mirrored on phones by default";
  EXPECT_FALSE(pp.contains("answer"));
  EXPECT_EQ(pp["text"], "Who or what is this?");

  at(2.0);  // 8 %: refused, and the guess is not used up
  guess(0, 2);
  EXPECT_EQ(phones[0]->last("reveal_too_early")["message"], "Hold on — wait for a bit more of the picture!");
  EXPECT_EQ(phones[0]->count("reveal_locked"), 0u);
  EXPECT_EQ(host->count("reveal_progress"), 0u);

  at(3.0);  // 12 %
  guess(0, 2);
  EXPECT_EQ(phones[0]->last("reveal_locked")["pct"], 12);
  EXPECT_EQ(player("Ann")->score, 906) << "awarded when locked";
  EXPECT_EQ(host->last("reveal_progress")["answered"], 1);

  at(12.5);
  guess(1, 0);  // wrong: 0, and the guess is spent
  // This is the right choice, but it must not replace the wrong one. Bo stays on 0, and the
  // progress count below reads 3 because it counts players, not messages.
  guess(1, 2);
  guess(2, 2);
  EXPECT_EQ(player("Bo")->score, 0);
  EXPECT_EQ(player("Cy")->score, 610);
  EXPECT_EQ(host->last("reveal_progress")["answered"], 3);
  ASSERT_EQ(room->state, "reveal_guess");
  at(25.5);  // after the reveal time, before the close
  guess(3, 2);
  EXPECT_EQ(player("Di")->score, 220);
  ASSERT_EQ(room->state, "reveal_result") << "everyone guessed: no wait for the clock";

  const Json res = host->last("reveal_result");
  EXPECT_EQ(res["answer"], "Lighthouse");
  EXPECT_EQ(res["image"], picture());
  EXPECT_EQ(res["last"], false);
  ASSERT_EQ(res["results"].size(), 4u);
  const char* names[] = {"Ann", "Bo", "Cy", "Di"};  // Bo and Cy tie at 50 % and keep their order
  const int pcts[] = {12, 50, 50, 100};
  const int gains[] = {906, 0, 610, 220};
  // A right guess earns 220 even at the very end, so a gain above 0 can stand for a correct
  // answer.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(res["results"][i]["name"], names[i]);
    EXPECT_EQ(res["results"][i]["pct"], pcts[i]);
    EXPECT_EQ(res["results"][i]["gained"], gains[i]);
    EXPECT_EQ(res["results"][i]["correct"], gains[i] > 0);
  }
  EXPECT_EQ(res["results"][1]["pick"], "Owl");
  const Json bo = phones[1]->last("reveal_result");
  EXPECT_EQ(bo["correct"], false);
  EXPECT_EQ(bo["pct"], 50);
  EXPECT_EQ(bo["gained"], 0);
  EXPECT_EQ(bo["answer"], "Lighthouse");
  EXPECT_TRUE(bo["racers"].is_array());
  EXPECT_EQ(phones[0]->last("reveal_result")["rank"], 1);
  EXPECT_EQ(player("Ann")->ledger, (decltype(player("Ann")->ledger){{"reveal", 906}}));
  expect_ledgers_add_up();

  // Three players guessed right, yet one highlight is kept, for the earliest of them.
  ASSERT_EQ(room->game->highlights.size(), 1u);
  EXPECT_EQ(room->game->highlights[0]["type"], "reveal");
  EXPECT_EQ(room->game->highlights[0]["name"], "Ann");
  EXPECT_EQ(room->game->highlights[0]["pct"], 12);
  EXPECT_EQ(room->game->highlights[0]["answer"], "Lighthouse");
  EXPECT_THAT(log(), HasSubstr("ROUND START  reveal (4 player(s))"));
  EXPECT_THAT(log(), HasSubstr("ROUND END    reveal (4 submission(s), state=reveal_guess)"));

  sim.advance(6.1);  // the result's hold, then the next step
  EXPECT_EQ(room->state, "question");
}

// The stage changes every 25 / 8 = 3.125 seconds, so 12.4 s falls in stage 3 and 12.6 s in stage
// 4, while 25.5 s stays on 8, the last.
TEST_F(Reveal, AwardAndLockoutAlongTheReveal) {
  struct Case {
    const char* what;
    double secs;  ///< after the picture was sent
    int choice;
    int score;    ///< -1: refused as too early
    int stage;    ///< the stage on the screens then
  } cases[] = {
      {"at once", 0.0, 2, -1, 0},
      {"8 %", 2.0, 2, -1, 0},
      {"12 %, the first stage", 3.0, 2, 906, 0},
      {"just short of halfway", 12.4, 2, 613, 3},
      {"past halfway", 12.6, 2, 607, 4},
      {"the clear picture, in the grace", 25.5, 2, 220, 8},
      {"wrong at 12 %", 3.0, 1, 0, 0},
  };
  // The lists are emptied before each game is opened, so index 0 is this row's Ann. Bo never
  // guesses, which keeps the phase open while Ann's outcome is checked.
  for (const auto& c : cases) {
    phones.clear();
    players.clear();
    open({"Ann", "Bo"});
    play_reveal();
    past_card();
    at(c.secs);
    EXPECT_EQ(room->game->reveal_round.stage, c.stage) << c.what;
    guess(0, c.choice);
    if (c.score < 0) {
      EXPECT_EQ(phones[0]->count("reveal_too_early"), 1u) << c.what;
      EXPECT_FALSE(room->game->reveal_round.answers.contains(player("Ann")->pid)) << c.what;
    } else {
      EXPECT_EQ(player("Ann")->score, c.score) << c.what;
      EXPECT_EQ(phones[0]->count("reveal_too_early"), 0u) << c.what;
    }
  }
}

TEST_F(Reveal, BadGuessesAreDroppedWithoutAReply) {
  open({"Ann", "Bo"});
  play_reveal();
  guess(0, 2);  // the card is still up
  past_card();
  at(5.0);
  // The six options are 0 to 5, so −1, 6 and 99 are out of range, and the string and null have the
  // wrong type. Unlike an early guess, these get no answer at all.
  for (const Json& bad : {Json(-1), Json(6), Json(99), Json("Lighthouse"), Json()}) guess(0, bad);
  say(phones[0], Json{{"type", "reveal_answer"}});
  EXPECT_EQ(phones[0]->count("reveal_locked"), 0u);
  EXPECT_EQ(phones[0]->count("reveal_too_early"), 0u);
  EXPECT_EQ(host->count("reveal_progress"), 0u);
  // This valid guess is accepted, which shows that the dropped messages did not use up the
  // player's turn.
  guess(0, 3);
  guess(0, 2);  // a second guess
  EXPECT_EQ(phones[0]->count("reveal_locked"), 1u);
  EXPECT_EQ(phones[0]->last("reveal_locked")["choice"], 3);
  EXPECT_EQ(player("Ann")->score, 0);
  at(26.6);  // the reveal time and its grace
  ASSERT_EQ(room->state, "reveal_result");
  guess(1, 2);  // after the close
  EXPECT_EQ(phones[1]->count("reveal_locked"), 0u);
  EXPECT_EQ(player("Bo")->score, 0);
  // A null percentage marks a player without a guess and cannot be mistaken for a guess at 0 %.
  EXPECT_TRUE(phones[1]->last("reveal_result")["pct"].is_null());
  EXPECT_EQ(phones[1]->last("reveal_result")["gained"], 0);
}

TEST_F(Reveal, NoMessageCarriesTheClearPictureBeforeTheLastStage) {
  open({"Ann", "Bo"}, Json{{"reveal_to_phones", true}});
  play_reveal();
  past_card();
  const std::string& clear = picture();
  // Each stage on the server's clock, k/8 of the way through the 25 seconds.
  for (int k = 1; k < REVEAL_STAGES; ++k) {
    // Looks just before and just after each change; for stage 4 that is 12.45 s and 12.51 s,
    // around 12.5.
    at(25.0 * k / REVEAL_STAGES - 0.05);
    EXPECT_EQ(host->count("reveal_stage"), static_cast<std::size_t>(k - 1)) << "not yet stage " << k;
    at(25.0 * k / REVEAL_STAGES + 0.01);
    EXPECT_EQ(host->last("reveal_stage")["stage"], k);
  }
  std::vector<FakePtr> screens = phones;
  screens.push_back(host);
  int last_width = 0;
  for (const auto& s : screens) {
    // The slice comes from the middle of the URI because PNG files share their opening bytes, so
    // the start could match a coarse picture as well.
    for (const auto& text : s->sent_text) EXPECT_EQ(text.find(clear.substr(clear.size() / 2, 64)), std::string::npos);
    const auto stages = s->of_type("reveal_stage");
    // One message fewer than there are stages, since stage 0 travels in the prompt.
    ASSERT_EQ(stages.size(), static_cast<std::size_t>(REVEAL_STAGES - 1));
    last_width = 0;
    // Runs once, for the prompt's picture, and sets the width that the first stage message has to
    // exceed.
    for (const Json& m : std::vector<Json>{s->last("reveal_prompt")}) {
      const auto [w, h] = _reveal_picture_size(m["image"]);
      EXPECT_EQ(w, REVEAL_FIRST_BLOCKS) << "the first stage is a few blocks across";
      last_width = w;
    }
    for (const Json& m : stages) {
      const auto [w, h] = _reveal_picture_size(m["image"]);
      EXPECT_GT(w, last_width) << "each stage finer than the one before";
      EXPECT_LE(w, REVEAL_LAST_BLOCKS);
      last_width = w;
    }
  }
  at(25.0 + 0.01);
  EXPECT_EQ(host->last("reveal_stage")["stage"], REVEAL_STAGES);
  EXPECT_EQ(host->last("reveal_stage")["image"], clear);
  EXPECT_EQ(phones[0]->last("reveal_stage")["image"], clear);
  EXPECT_EQ(room->state, "reveal_guess") << "the grace after the reveal time";
  // This brings the round to 26.51 s, past the end of the grace, so it closes although nobody has
  // guessed.
  sim.advance(1.5);
  EXPECT_EQ(room->state, "reveal_result");
}

TEST_F(Reveal, StagesGoOnlyToTheBigScreenUnlessMirrored) {
  open({"Ann"});
  play_reveal();
  past_card();
  at(10.0);
  // By 10 s there have been three changes, at 3.125, 6.25 and 9.375 s.
  EXPECT_EQ(host->count("reveal_stage"), 3u);
  EXPECT_EQ(phones[0]->count("reveal_stage"), 0u);
  sim.advance(20.0);
  EXPECT_FALSE(phones[0]->last("reveal_result").contains("image"));
  EXPECT_EQ(host->last("reveal_result")["image"], picture());
}

TEST_F(Reveal, AReturningPhoneAndBigScreenGetTheStageReachedAndTheirOwnGuess) {
  open({"Ann", "Bo"}, Json{{"reveal_to_phones", true}, {"auto_advance", false}});
  play_reveal();
  past_card();
  at(4.0);
  guess(0, 1);
  at(10.0);
  const std::string token = token_of(0);
  phones[0]->drop();
  sim.settle();
  // Stage 4 began at 12.5 s, while the phone was away, so the catch-up has to come from where the
  // round stands now. `secs` is 25 − 13 = 12 seconds left, `time` is the full length, and the 16 %
  // is the 4 / 25 at which Ann guessed before she dropped.
  at(13.0);
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  const Json m = back->last("reveal_prompt");
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m["stage"], 4);
  EXPECT_EQ(m["secs"], 12.0);
  EXPECT_EQ(m["time"], 25.0);
  EXPECT_EQ(m["image"], host->last("reveal_stage")["image"]);
  EXPECT_EQ(m["move"]["choice"], 1);
  EXPECT_EQ(m["move"]["pct"], 16);

  host->drop();
  sim.settle();
  host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  const Json h = host->last("reveal_prompt");
  EXPECT_EQ(h["stage"], 4);
  EXPECT_EQ(h["answered"], 1);
  EXPECT_NE(h["image"], picture());

  guess(1, 2);  // everyone has guessed
  ASSERT_EQ(room->state, "reveal_result");
  phones[1]->drop();
  sim.settle();
  auto again = open_phone();
  // The dropped fake connection still holds the messages it received, so the token can be read
  // from it.
  say(again, Json{{"type", "rejoin"}, {"code", room->code}, {"token", phones[1]->last("joined")["token"]}});
  EXPECT_EQ(again->last("reveal_result")["gained"], player("Bo")->score);
  // With auto-advance off the result stays until the host's Next.
  sim.advance(60.0);
  EXPECT_EQ(room->state, "reveal_result");
  host_says(Json{{"type", "next"}});
  sim.advance(1.0);
  EXPECT_EQ(room->state, "question");
}

TEST_F(Reveal, APictureThatCannotBeReadSkipsTheRoundAndShowsNothing) {
  open({"Ann"});
  play_reveal(item(2, "data:image/png;base64,bm90IGEgcGljdHVyZQ=="));
  // The picture has to be read before the card is shown, or players would see rules for a round
  // that never comes. The clock has not moved since the start, so the question follows the skipped
  // round at once.
  EXPECT_EQ(host->count("round_rules"), 0u);
  EXPECT_EQ(host->count("reveal_prompt"), 0u);
  EXPECT_EQ(room->state, "question") << "the next step plays";
  EXPECT_THAT(log(), HasSubstr("picture could not be read"));
}

}  // namespace
}  // namespace ploverly::testkit
