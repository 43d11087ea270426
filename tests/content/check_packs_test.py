#!/usr/bin/env python3
"""The content check refuses each unfair pattern: small packs that show one
fault each are refused, and the same packs put right pass."""

import importlib.util
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-bonus-packs.py")
spec = importlib.util.spec_from_file_location("check_bonus_packs", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

# The shipped content weighs the words, as it does when the check runs.
BACKGROUND = check.shipped_items()


def cross(*named):
    """Problems found across the fixture packs (word weights from the shipped packs)."""
    return check.pack_problems(list(named), BACKGROUND)


def list_problems(fn, items):
    rep = check.Report("fixture.json")
    fn(rep, items)
    return rep.problems


def reveal(prompt, answer, n=6):
    return {"text": prompt, "image": "data:image/png;base64,", "answer": answer,
            "options": ["Option %d" % k for k in range(n)]}


def oddone(answer, k):
    return {"options": ["A%d" % k, "B%d" % k, "C%d" % k, "D%d" % k], "answer": answer,
            "fact": "Fact %d." % k}


def question(text, options, answer, fact="", category="general"):
    return {"category": category, "text": text, "options": options, "answer": answer, "fact": fact}


class AnswerSlots(unittest.TestCase):
    def test_a_prompt_whose_answer_keeps_one_slot_is_refused(self):
        same = [reveal("Which famous place is this?", 0, 6) for _ in range(4)]
        spread = [reveal("Which famous place is this?", a, 6) for a in (0, 3, 5, 2)]
        self.assertTrue(any("slot 1 for 4 of its 4" in p
                            for p in check.slot_problems("f", {"reveals": same})))
        self.assertEqual(check.slot_problems("f", {"reveals": spread}), [])

    def test_a_slot_that_follows_the_place_in_the_list_is_refused(self):
        cases = [
            ("a rotating cycle", [k % 4 for k in range(16)], True),
            ("a cycle after a fair start", [1, 2, 0, 3, 3, 1, 0, 0, 0, 3, 2, 0, 1, 2, 2, 1, 0, 3, 3, 1, 0, 0]
             + [1, 2, 3, 0, 1, 2, 3, 0, 1], True),
            ("the same four slots again and again", [2, 0, 3, 1] * 4, True),
            ("no pattern", [1, 2, 0, 3, 3, 1, 0, 0, 0, 3, 2, 0, 1, 2, 2, 1], False),
        ]
        for why, slots, refused in cases:
            pack = {"oddone": [oddone(a, k) for k, a in enumerate(slots)]}
            found = [p for p in check.slot_problems("f", pack) if "place in the list" in p]
            self.assertEqual(bool(found), refused, "%s: %s" % (why, found))


class RepeatsAcrossKinds(unittest.TestCase):
    def test_the_same_fact_in_two_kinds_of_round_is_refused(self):
        trivia = ("trivia.json", {"questions": [
            question("Which bird lays the largest egg for the size of its body?",
                     ["The ostrich", "The cuckoo", "The emu", "The kiwi"], 3)]})
        ladder = ("bonus.json", {"wipeout": [{"title": "Birds", "rungs": [
            {"text": "Which bird lays the biggest egg for the size of its body?",
             "options": ["Ostrich", "Emu", "Kiwi", "Albatross"], "answer": 2}]}]})
        found = [p for p in cross(trivia, ladder) if "repeats" in p]
        self.assertEqual(len(found), 1, found)
        self.assertIn("kiwi", found[0])

    def test_a_text_or_fact_that_answers_another_item_is_refused(self):
        cases = [
            ("a question's text", question("Which queen ruled Britain for most of the 1800s, for 63 years?",
                                           ["Anne", "Victoria", "Mary II", "Elizabeth I"], 1,
                                           "Her reign lasted from 1837 to 1901."),
             {"numbers": [{"text": "For how many years did Queen Victoria reign?", "answer": 63,
                           "fact": "From 1837 to 1901."}]}),
            ("a question's fact", question("Which volcano is the highest mountain in Japan?",
                                           ["Mount Aso", "Sakurajima", "Mount Fuji", "Mount Ontake"], 2,
                                           "Mount Fuji stands 3,776 m tall."),
             {"numbers": [{"text": "How tall is Mount Fuji, in metres?", "answer": 3776,
                           "fact": "It last erupted in 1707."}]}),
            ("a guess-who clue", question("Which moon of Saturn has lakes of liquid methane?",
                                          ["Ganymede", "Europa", "Titan", "Triton"], 2),
             {"guesswho": [{"subject": "What am I?", "options": ["Saturn", "Jupiter", "Uranus", "Neptune"],
                            "answer": 0, "clues": ["Titan, my largest moon, has lakes of liquid methane.",
                                                   "I am famous for my rings."]}]}),
        ]
        for (why, q, bonus), told in zip(cases, ("(63)", "(3776)", "(titan)")):
            found = [p for p in cross(("trivia.json", {"questions": [q]}), ("bonus.json", bonus))
                     if "repeats" in p and told in p]
            self.assertTrue(found, why)

    def test_a_shared_answer_about_something_else_is_not_a_repeat(self):
        trivia = ("trivia.json", {"questions": [
            question("Which country is shaped like a boot?", ["Spain", "Italy", "Greece", "Norway"], 1,
                     "Its heel and toe point into the Mediterranean.")]})
        bonus = ("bonus.json", {"wipeout": [{"title": "Food", "rungs": [
            {"text": "Which country gave the world pizza?", "options": ["Italy", "France", "Mexico", "Japan"],
             "answer": 0}]}]})
        self.assertEqual([p for p in cross(trivia, bonus) if "repeats" in p], [])


class LieWording(unittest.TestCase):
    def test_a_lie_that_gives_its_truth_away_is_refused(self):
        cases = [
            ("the answer in the wording", {
                "text": "The man who designed the flying disc had his ashes made into ___.",
                "answer": "flying discs", "decoys": ["a bowling ball", "fireworks", "a surfboard"]},
             "already holds the answer"),
            ("a unit before the blank", {
                "text": "In summer heat the Eiffel Tower can grow up to 15 cm ___.",
                "answer": "taller", "decoys": ["rustier", "louder", "wider"]}, "right before the blank"),
            ("a number before the blank", {
                "text": "The war between Britain and Zanzibar lasted about 38 ___.",
                "answer": "minutes", "decoys": ["hours", "days", "weeks"]}, "right before the blank"),
            ("decoys that all point at the answer", {
                "text": "The Great Fire of London left only ___ recorded victims.",
                "answer": "six", "decoys": ["sixty", "six hundred", "six thousand"]}, "every decoy"),
        ]
        for why, lie, says in cases:
            self.assertTrue(any(says in p for p in list_problems(check.check_lies, [lie])), why)
        fair = {"text": "A group of flamingos is called a ___.", "answer": "flamboyance",
                "decoys": ["fandango", "blush", "parade"]}
        self.assertEqual(list_problems(check.check_lies, [fair]), [])


class FamilyLists(unittest.TestCase):
    def test_unrated_lists_refuse_grown_up_items(self):
        cases = [
            (check.check_lies, {"text": "The electric chair was invented by a ___.", "answer": "dentist",
                                "decoys": ["vet", "butcher", "clockmaker"]}),
            (check.check_lies, {"text": "In 1923 a jockey won a race although he was ___.", "answer": "dead",
                                "decoys": ["blindfolded", "asleep", "riding backwards"]}),
            (check.check_numbers, {"text": "How many pints of beer are in a barrel?", "answer": 288,
                                   "fact": "A barrel holds 36 gallons."}),
            (lambda rep, items: check.check_texts(rep, "prompts", items),
             "What grown-ups really do after the kids go to bed."),
        ]
        for fn, item in cases:
            self.assertTrue(any("family game" in p for p in list_problems(fn, [item])), item)
        self.assertEqual(list_problems(lambda rep, items: check.check_texts(rep, "prompts", items),
                                       ["The worst excuse for not doing your homework."]), [])


if __name__ == "__main__":
    unittest.main()
