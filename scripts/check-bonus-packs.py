#!/usr/bin/env python3
"""Checks the shipped bonus packs (packs/bonus-*.json) before they are committed.

The server's loader drops a bonus entry that breaks a rule without saying so,
so a typo here would silently shrink a round's pool. This script applies the
same rules as the loader, and stricter ones where a silent repair would hide a
mistake (a trimmed prompt, a clamped age, a cut clue list, a skipped rung):
every entry must load exactly as written. It also checks what the loader
cannot: pack ids unique across every pack file, pictures that really are PNG
or JPEG, repeated items, lie decoys that could collide with the truth, and
ladders long enough for a good climb.

Across every shipped pack (trivia included) it looks for an evening asking or
telling the same thing twice, whatever the kinds of round: questions, rungs,
numbers, lies, two-option items, odd-one-out sets and guess-who clues whose
normalised text is the same or nearly the same, that give the same answer to
nearly the same question, or whose text or fact (shown after the answer)
names another item's answer along with what that item asks. It fails when
the right answers bunch in some option positions, or when the slot of the
right answer follows the prompt or the item's place in its list, since
always picking one slot should not pay. It refuses a lie whose own wording
gives the truth away, and anything for grown-ups in the lists that carry no
age rating (numbers, lies and the two prompt lists).

Usage: python3 scripts/check-bonus-packs.py [PACK.json ...]
Exit status 0 when every file is clean; the counts per item kind are printed.
"""

import base64
import glob
import json
import math
import os
import re
import struct
import sys
import unicodedata
from collections import Counter

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PACKS = os.path.join(ROOT, "packs")

BINARY_KINDS = ("hilo", "beforeafter", "realfake")
MIN_LADDER_RUNGS = 8
PICTURE_TYPES = {"png": b"\x89PNG\r\n\x1a\n", "jpeg": b"\xff\xd8\xff"}
MAX_PICTURE_BYTES = 64 * 1024


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def is_text(v):
    return isinstance(v, str)


def nonblank(v):
    return is_text(v) and v.strip() != ""


def norm(v):
    return str(v).strip().lower()


def is_numeric(v):
    if is_int(v) or isinstance(v, float):
        return True
    if is_text(v):
        try:
            float(v)
            return True
        except ValueError:
            return False
    return False


class Report:
    def __init__(self, name):
        self.name = name
        self.problems = []

    def bad(self, where, what):
        self.problems.append("%s: %s: %s" % (self.name, where, what))


def check_age(rep, where, item):
    if "min_age" not in item:
        return
    age = item["min_age"]
    if not is_int(age) or not 0 <= age <= 21:
        rep.bad(where, "min_age %r is not a whole number from 0 to 21" % (age,))


def check_distinct(rep, where, texts, what):
    keys = [norm(t) for t in texts]
    if len(set(keys)) != len(keys):
        rep.bad(where, "repeated %s: %r" % (what, texts))


# Numbers, lies and the two prompt lists carry no age rating, so the game
# serves them to a room of any age: nothing in them may be for grown-ups only.
# These words mark the usual slips (killing, drink, sex); a prompt that is
# suggestive without any of them still needs a reader's eye.
GROWN_UP_WORDS = set("""dead kill killed kills killing murder murdered murderer corpse corpses
execution executed electrocuted suicide childbirth drunk drunken alcohol alcoholic beer
beers wine wines vodka whisky whiskey gin rum tequila cocktail cocktails hangover sex sexy
naked nude nudity underwear drugs cocaine cigarette cigarettes""".split())
GROWN_UP_PHRASES = ("electric chair", "after the kids go to bed", "one night stand")


def check_family(rep, where, *texts):
    for t in texts:
        if not is_text(t):
            continue
        words = set(fold(t).split())
        hit = sorted(words & GROWN_UP_WORDS) + [p for p in GROWN_UP_PHRASES if p in fold(t)]
        if hit:
            rep.bad(where, "not for a family game (%s), and this list has no age rating" % ", ".join(hit))


# A unit or a measurement right before the blank tells what kind of word the
# truth is ("243 Earth ___" is days, "15 cm ___" is taller or shorter).
MEASURES = set("""mm cm m km g kg mg t ml l litres liters metres meters kilometres miles
feet foot inches inch earth degrees per""".split())


def lie_giveaways(it):
    """Why a lie item gives its truth away in its own wording (empty when it does not)."""
    out = []
    text, answer = it.get("text"), it.get("answer")
    if not is_text(text) or not is_text(answer) or "___" not in text:
        return out
    before, _, after = text.partition("___")
    rest = content_words(before + " " + after)
    said = sorted(w for w in content_words(answer) if w in rest)
    if said:
        out.append("its wording already holds the answer (%s)" % ", ".join(said))
    last = fold(before).split()[-1:] or [""]
    if last[0] in MEASURES or re.fullmatch(r"[0-9]+", last[0]) or last[0] in NUMBER_WORDS:
        out.append("a number or unit right before the blank (%r) gives the kind of answer away" % last[0])
    decoys = [d for d in it.get("decoys") or [] if is_text(d)]
    key = content_words(answer)
    if decoys and key and all(content_words(d) & key or any(
            w.startswith(k) for w in fold(d).split() for k in key) for d in decoys):
        out.append("every decoy points at the answer's own word")
    return out


def check_texts(rep, kind, items):
    seen = set()
    for i, t in enumerate(items):
        where = "%s[%d]" % (kind, i)
        if not nonblank(t):
            rep.bad(where, "not a non-empty text")
            continue
        check_family(rep, where, t)
        if t != t.strip():
            rep.bad(where, "has spaces at either end (the loader trims them)")
        if norm(t) in seen:
            rep.bad(where, "repeats an earlier entry")
        seen.add(norm(t))


def check_numbers(rep, items):
    seen = set()
    for i, it in enumerate(items):
        where = "numbers[%d]" % i
        if not isinstance(it, dict) or "text" not in it or "answer" not in it:
            rep.bad(where, "needs an object with text and answer")
            continue
        if not nonblank(it["text"]):
            rep.bad(where, "empty text")
        check_family(rep, where, it["text"], it.get("fact"))
        if not is_numeric(it["answer"]) or isinstance(it["answer"], str):
            rep.bad(where, "answer %r is not a JSON number" % (it["answer"],))
        if not nonblank(it.get("fact")):
            rep.bad(where, "wants a fact to show with the answer")
        if is_text(it["text"]) and re.search(r"\b(what|which) year\b", it["text"], re.I):
            # The scoring bands grow with the answer: for a year, anything
            # within about 40 years would take the top band.
            rep.bad(where, "asks for a year, which the scoring bands cannot judge; ask for an amount")
        if norm(it["text"]) in seen:
            rep.bad(where, "repeats an earlier question")
        seen.add(norm(it["text"]))


def check_lies(rep, items):
    seen = set()
    for i, it in enumerate(items):
        where = "lies[%d]" % i
        if not isinstance(it, dict) or not it.get("text") or not it.get("answer"):
            rep.bad(where, "needs a non-empty text and answer")
            continue
        if not is_text(it["text"]) or it["text"].count("___") != 1:
            rep.bad(where, "text must hold exactly one ___ blank")
        if not nonblank(it["answer"]):
            rep.bad(where, "answer must be non-empty text")
        check_family(rep, where, it["text"], it["answer"], *(it.get("decoys") or []))
        for why in lie_giveaways(it):
            rep.bad(where, why)
        decoys = it.get("decoys")
        if not isinstance(decoys, list) or len(decoys) < 3:
            rep.bad(where, "wants at least three decoys")
        else:
            if not all(nonblank(d) for d in decoys):
                rep.bad(where, "a decoy is empty or not text")
            if any(norm(d) == norm(it["answer"]) for d in decoys):
                rep.bad(where, "a decoy is the real answer")
            check_distinct(rep, where, decoys, "decoys")
        if norm(it["text"]) in seen:
            rep.bad(where, "repeats an earlier fact")
        seen.add(norm(it["text"]))


def picture_problem(uri):
    """None when `uri` is a PNG or JPEG data URI whose bytes match its type."""
    if not is_text(uri) or not uri.startswith("data:image/"):
        return "not an image data URI"
    head, _, data = uri.partition(",")
    kind = head[len("data:image/"):].split(";")[0]
    if kind not in PICTURE_TYPES or not head.endswith(";base64"):
        return "type %r is not a base64 PNG or JPEG" % kind
    try:
        raw = base64.b64decode(data, validate=True)
    except ValueError as e:
        return "bad base64 (%s)" % e
    if not raw.startswith(PICTURE_TYPES[kind]):
        return "bytes are not %s" % kind
    if len(raw) > MAX_PICTURE_BYTES:
        return "%d bytes is too large for a small picture" % len(raw)
    return None


def png_size(uri):
    raw = base64.b64decode(uri.partition(",")[2])
    if raw.startswith(PICTURE_TYPES["png"]):
        return struct.unpack(">II", raw[16:24]), len(raw)
    return None, len(raw)


# Flags are quick to draw and easy to overdo: at most this share of the
# pictures may be flags, so a Slow Reveal round is not a flag quiz.
MAX_FLAG_SHARE = 0.25


def check_reveals(rep, items):
    ids = set()
    flags = sum(1 for it in items if isinstance(it, dict) and "flag" in str(it.get("text", "")).lower())
    if items and flags > MAX_FLAG_SHARE * len(items):
        rep.bad("reveals", "%d of %d pictures are flags; keep flags to a quarter" % (flags, len(items)))
    for i, it in enumerate(items):
        where = "reveals[%d]" % i
        if not isinstance(it, dict):
            rep.bad(where, "not an object")
            continue
        problem = picture_problem(it.get("image"))
        if problem:
            rep.bad(where, "image " + problem)
        opts = it.get("options")
        if not isinstance(opts, list) or not all(nonblank(o) for o in opts) or not 2 <= len(opts) <= 6:
            rep.bad(where, "options must be 2 to 6 non-empty texts")
            continue
        check_distinct(rep, where, opts, "options")
        if not is_int(it.get("answer")) or not 0 <= it["answer"] < len(opts):
            rep.bad(where, "answer must be an index into options")
        if it.get("id") in ids:
            rep.bad(where, "repeated id")
        ids.add(it.get("id"))


def check_binary(rep, items):
    seen = set()
    for i, it in enumerate(items):
        where = "binary[%d]" % i
        if not isinstance(it, dict):
            rep.bad(where, "not an object")
            continue
        if it.get("kind") not in BINARY_KINDS:
            rep.bad(where, "kind %r is not one of %s" % (it.get("kind"), ", ".join(BINARY_KINDS)))
        if not nonblank(it.get("a")) or not nonblank(it.get("b")):
            rep.bad(where, "a and b must be non-empty texts")
        elif norm(it["a"]) == norm(it["b"]):
            rep.bad(where, "a and b are the same")
        if it.get("answer", 0) not in (0, 1) or not is_int(it.get("answer", 0)):
            rep.bad(where, "answer must be 0 or 1")
        if not nonblank(it.get("fact")):
            rep.bad(where, "wants a fact to show with the answer")
        if is_text(it["text"]) and re.search(r"\b(what|which) year\b", it["text"], re.I):
            # The scoring bands grow with the answer: for a year, anything
            # within about 40 years would take the top band.
            rep.bad(where, "asks for a year, which the scoring bands cannot judge; ask for an amount")
        check_age(rep, where, it)
        key = (it.get("kind"), it.get("text"), it.get("a"), it.get("b"))
        if key in seen:
            rep.bad(where, "repeats an earlier item")
        seen.add(key)


def check_four(rep, where, opts):
    if not isinstance(opts, list) or len(opts) != 4 or not all(nonblank(o) for o in opts):
        rep.bad(where, "options must be exactly 4 non-empty texts")
        return False
    check_distinct(rep, where, opts, "options")
    return True


def check_oddone(rep, items):
    seen = set()
    for i, it in enumerate(items):
        where = "oddone[%d]" % i
        if not isinstance(it, dict):
            rep.bad(where, "not an object")
            continue
        if check_four(rep, where, it.get("options")):
            key = tuple(sorted(norm(o) for o in it["options"]))
            if key in seen:
                rep.bad(where, "repeats an earlier set")
            seen.add(key)
        if not is_int(it.get("answer", 0)) or not 0 <= it.get("answer", 0) <= 3:
            rep.bad(where, "answer must be 0 to 3")
        if not nonblank(it.get("fact")):
            rep.bad(where, "wants a fact explaining the odd one")
        check_age(rep, where, it)


def check_wipeout(rep, items):
    titles = set()
    for i, it in enumerate(items):
        where = "wipeout[%d]" % i
        if not isinstance(it, dict):
            rep.bad(where, "not an object")
            continue
        if not nonblank(it.get("title")) or norm(it["title"]) in titles:
            rep.bad(where, "wants a title of its own")
        titles.add(norm(it.get("title", "")))
        rungs = it.get("rungs")
        if not isinstance(rungs, list) or len(rungs) < MIN_LADDER_RUNGS:
            rep.bad(where, "wants at least %d rungs" % MIN_LADDER_RUNGS)
            continue
        for r, rung in enumerate(rungs):
            rw = "%s.rungs[%d]" % (where, r)
            if not isinstance(rung, dict) or set(rung) != {"text", "options", "answer"}:
                rep.bad(rw, "a rung holds exactly text, options and answer")
                continue
            if not nonblank(rung["text"]):
                rep.bad(rw, "empty text")
            check_four(rep, rw, rung["options"])
            if not is_int(rung["answer"]) or not 0 <= rung["answer"] <= 3:
                rep.bad(rw, "answer must be 0 to 3")
        check_age(rep, where, it)


def check_guesswho(rep, items):
    seen = set()
    for i, it in enumerate(items):
        where = "guesswho[%d]" % i
        if not isinstance(it, dict):
            rep.bad(where, "not an object")
            continue
        clues = it.get("clues")
        if not isinstance(clues, list) or not all(nonblank(c) and c == c.strip() for c in clues) \
                or not 2 <= len(clues) <= 6:
            rep.bad(where, "clues must be 2 to 6 trimmed, non-empty texts (the loader keeps only 6)")
        if check_four(rep, where, it.get("options")):
            ans = it.get("answer")
            if not is_int(ans) or not 0 <= ans <= 3:
                rep.bad(where, "answer must be an integer index 0 to 3")
            else:
                key = norm(it["options"][ans])
                if key in seen:
                    rep.bad(where, "the same answer as an earlier item")
                seen.add(key)
        if not nonblank(it.get("subject")):
            rep.bad(where, "wants a subject such as \"Who am I?\"")
        check_age(rep, where, it)


CHECKS = {
    "prompts": lambda rep, items: check_texts(rep, "prompts", items),
    "draw_prompts": lambda rep, items: check_texts(rep, "draw_prompts", items),
    "numbers": check_numbers,
    "lies": check_lies,
    "reveals": check_reveals,
    "binary": check_binary,
    "oddone": check_oddone,
    "wipeout": check_wipeout,
    "guesswho": check_guesswho,
}


def pack_ids(skip):
    """Ids of every other pack file in packs/, by file name."""
    ids = {}
    for path in sorted(glob.glob(os.path.join(PACKS, "*.json"))):
        if os.path.abspath(path) in skip:
            continue
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
            pid = data.get("id") if isinstance(data, dict) else None
        except (OSError, ValueError):
            pid = None
        ids[os.path.basename(path)] = str(pid or os.path.basename(path)[:-5])
    return ids


def check_file(path, counts, others):
    name = os.path.basename(path)
    rep = Report(name)
    try:
        with open(path, encoding="utf-8") as f:
            pack = json.load(f)
    except (OSError, ValueError) as e:
        rep.bad("file", "does not load (%s)" % e)
        return rep.problems
    if not isinstance(pack, dict):
        rep.bad("file", "top level is not a pack object")
        return rep.problems
    pid = pack.get("id")
    if not is_text(pid) or not pid.startswith("ploverly-bonus-"):
        rep.bad("id", "%r should start with ploverly-bonus-" % (pid,))
    for other, oid in others.items():
        if oid == pid:
            rep.bad("id", "%r is also used by %s" % (pid, other))
    if not nonblank(pack.get("name")):
        rep.bad("name", "wants a name")
    if "logo" in pack:
        problem = picture_problem(pack["logo"])
        if problem or not pack["logo"].startswith("data:image/png"):
            rep.bad("logo", problem or "should be a PNG")
    if pack.get("questions"):
        rep.bad("questions", "trivia questions belong in the trivia packs")
    for kind, check in CHECKS.items():
        items = pack.get(kind)
        if items is None:
            continue
        if not isinstance(items, list):
            rep.bad(kind, "not a list")
            continue
        check(rep, items)
        counts[kind] = counts.get(kind, 0) + len(items)
        if kind == "binary":
            for it in items:
                if isinstance(it, dict):
                    k = "binary/" + str(it.get("kind"))
                    counts[k] = counts.get(k, 0) + 1
        if kind == "reveals":
            for i, it in enumerate(items):
                if isinstance(it, dict) and picture_problem(it.get("image")) is None:
                    size, nbytes = png_size(it["image"])
                    print("  %s reveal %-40s %s, %d bytes" % (
                        name, it.get("id", i), "%dx%d" % size if size else "jpeg", nbytes))
    return rep.problems


# ---- repeats across packs ----------------------------------------------------

STOP = set("""a an the of in on at to for from by with and or is are was were be been
being do does did has have had it its this that these those which what who whom
whose how when where why as into than then there their they them he she his her
you your we our i me my not no so very about over under one called name named
known most more can could would will usually call roughly around many much
come comes came make made used use""".split())

# Two questions whose content words overlap this much ask the same thing.
NEAR_TEXT = 0.75
# With the same right answer, a smaller overlap is already the same question.
NEAR_SAME_ANSWER = 0.7


def fold(text):
    """Lower-case, accents off, apostrophes dropped ("Landlord's" is one word),
    other punctuation to spaces, runs of space to one."""
    t = unicodedata.normalize("NFKD", str(text)).replace("'", "").replace("\u2019", "")
    t = "".join(c for c in t if not unicodedata.combining(c)).lower()
    t = "".join(c if c.isalnum() else " " for c in t)
    return " ".join(t.split())


def stem(word):
    """A plural's singular, near enough for comparing: "berries" berry,
    "boxes" box, "pieces" piece, "kidneys" kidney ("chess" stays)."""
    if len(word) > 4 and word.endswith("ies"):
        return word[:-3] + "y"
    if len(word) > 4 and word.endswith("es") and word[:-2].endswith(("s", "x", "z", "ch", "sh")):
        return word[:-2]
    if len(word) > 3 and word.endswith("s") and not word.endswith(("ss", "us", "is")):
        return word[:-1]
    return word


def content_words(text):
    return frozenset(stem(w) for w in fold(text).split() if w not in STOP)


NUMBER_WORDS = set("""zero one two three four five six seven eight nine ten eleven twelve
thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty thirty forty fifty
sixty seventy eighty ninety hundred thousand million""".split())


def answer_words(answer):
    """An answer as a run of folded, singular words, a leading article dropped
    ("The kidneys" and "kidney" are one answer; "3,776" and "3776" too)."""
    if answer is None:
        return ()
    t = re.sub(r"(?<=\d)[,\u202f\u00a0](?=\d{3}(?!\d))", "", str(answer))
    words = [stem(w) for w in fold(t).split()]
    if len(words) > 1 and words[0] in ("a", "an", "the"):
        words = words[1:]
    return tuple(words)


def said_words(text):
    t = re.sub(r"(?<=\d)[,\u202f\u00a0](?=\d{3}(?!\d))", "", str(text))
    return [stem(w) for w in fold(t).split()]


def holds_phrase(words, phrase):
    n = len(phrase)
    return n > 0 and any(tuple(words[i:i + n]) == phrase for i in range(len(words) - n + 1))


# Answers too general to give anything away by being mentioned.
VAGUE_ANSWERS = {("true",), ("false",), ("yes",), ("no",), ("more",), ("less",), ("higher",),
                 ("lower",), ("taller",), ("shorter",)}


class Asked:
    """One thing an evening can ask: where it is, its question and right
    answer, and everything a player is told by it (its text, its answer once
    revealed and the fact shown with it)."""

    def __init__(self, where, item, text, answer, told=(), last_clue=False, tells_own=True):
        self.where = where
        self.last_clue = last_clue
        self.item = item
        self.text = fold(text)
        self.words = content_words(text)
        self.answer = answer_words(answer) or None
        if self.answer in VAGUE_ANSWERS:
            self.answer = None
        told_text = " ".join(str(t) for t in ((text,) if tells_own else ()) + (answer,) + tuple(told) if t)
        self.told = said_words(told_text)
        self.told_words = content_words(told_text)


def asked_items(name, pack):
    """Everything in one pack that states a fact, with its answer."""
    out = []

    def add(where, item, text, answer, *told, last_clue=False, tells_own=True):
        if is_text(text) and text.strip():
            out.append(Asked("%s %s" % (name, where), "%s %s" % (name, item), text, answer,
                             tuple(t for t in told if is_text(t)), last_clue, tells_own))

    def pick(opts, ans):
        if isinstance(opts, list) and is_int(ans) and 0 <= ans < len(opts):
            return opts[ans]
        return None

    for i, q in enumerate(pack.get("questions") or []):
        if isinstance(q, dict):
            w = "questions[%d]" % i
            add(w, w, q.get("text"), pick(q.get("options"), q.get("answer")), q.get("fact"))
    for i, n in enumerate(pack.get("numbers") or []):
        if isinstance(n, dict):
            w = "numbers[%d]" % i
            add(w, w, n.get("text"), str(n.get("answer")), n.get("fact"))
    for i, l in enumerate(pack.get("lies") or []):
        if isinstance(l, dict) and is_text(l.get("text")):
            w = "lies[%d]" % i
            filled = l["text"].replace("___", str(l.get("answer") or ""))
            add(w, w, l["text"].replace("___", " "), l.get("answer"), filled)
    for i, b in enumerate(pack.get("binary") or []):
        if isinstance(b, dict):
            w = "binary[%d]" % i
            text = "%s %s %s" % (b.get("text") or "", b.get("a") or "", b.get("b") or "")
            add(w, w, text, None, b.get("fact"))
    for i, o in enumerate(pack.get("oddone") or []):
        if isinstance(o, dict) and isinstance(o.get("options"), list):
            w = "oddone[%d]" % i
            # What it tells is why the odd one is odd, not the four names.
            add(w, w, " ".join(map(str, o["options"])), None, o.get("fact"),
                pick(o["options"], o.get("answer", 0)), tells_own=False)
    for i, g in enumerate(pack.get("guesswho") or []):
        if isinstance(g, dict) and isinstance(g.get("clues"), list):
            w = "guesswho[%d]" % i
            clues = [c for c in g["clues"] if is_text(c)]
            for c, clue in enumerate(clues):
                add("%s.clues[%d]" % (w, c), w, clue, pick(g.get("options"), g.get("answer")),
                    *clues, g.get("fact"), last_clue=c == len(clues) - 1)
    for i, lad in enumerate(pack.get("wipeout") or []):
        if isinstance(lad, dict):
            for r, rung in enumerate(lad.get("rungs") or []):
                if isinstance(rung, dict):
                    w = "wipeout[%d].rungs[%d]" % (i, r)
                    add(w, w, rung.get("text"), pick(rung.get("options"), rung.get("answer")))
    for kind in ("prompts", "draw_prompts"):
        for i, t in enumerate(pack.get(kind) or []):
            w = "%s[%d]" % (kind, i)
            add(w, w, t, None)
    return out


# A text or fact that names another item's answer, and shares enough of that
# item's question besides, tells the room the answer before it is asked.
# Shared words are weighed by how rare they are across all the content (a
# shared "Olympus" says far more than a shared "planet"): GIVEAWAY_WEIGHT is
# the least total weight, GIVEAWAY_COVER the least share of the question's
# own weight, and at least two words must be shared.
GIVEAWAY_WEIGHT = 9.5
GIVEAWAY_COVER = 0.45
# Words that join questions of every subject are not counted at all.
GENERIC = frozenset(stem(w) for w in """word words people came number year years time kind
type part first world country countries won win cup men women""".split())


def word_weights(items):
    """How rare each word is: log(items / items that tell it)."""
    told = {}
    for it in items:
        told.setdefault(it.item, set()).update(it.told_words | it.words)
    df = Counter(w for ws in told.values() for w in ws)
    n = max(1, len(told))
    return lambda w: math.log(n / max(1, df[w]))


def gives_away(a, b, weight):
    """True when what `a` tells the room answers `b`'s question. The last
    clue of a guess-who item all but names its answer anyway, so only the
    earlier clues count as a question to give away."""
    if not b.answer or b.last_clue or not holds_phrase(a.told, b.answer):
        return False
    ask = b.words - frozenset(b.answer) - GENERIC
    shared = ask & a.told_words
    if len(shared) < 2:
        return False
    got = sum(weight(w) for w in shared)
    return got >= GIVEAWAY_WEIGHT and got >= GIVEAWAY_COVER * sum(weight(w) for w in ask)


def repeats(items, background=()):
    """Pairs that ask or tell the same thing: the same text, nearly the same
    text, the same answer to nearly the same question, or one item's text or
    fact answering another's question. Every kind of round is compared with
    every other, since one game plays them all. Words are weighed over the
    items and `background` together; only pairs of `items` are reported."""
    found, seen = [], set()
    weight = word_weights(list(items) + list(background))

    def note(a, b, why):
        key = (a.item, b.item)
        if key not in seen:
            seen.add(key)
            found.append((a, b, why))

    for i, a in enumerate(items):
        for b in items[i + 1:]:
            if a.item == b.item:
                continue
            if a.text == b.text:
                note(a, b, "the same text")
                continue
            if gives_away(a, b, weight):
                note(a, b, "%s tells the answer (%s)" % (a.where, " ".join(b.answer)))
                continue
            if gives_away(b, a, weight):
                note(b, a, "%s tells the answer (%s)" % (b.where, " ".join(a.answer)))
                continue
            if len(a.words) < 2 or len(b.words) < 2:
                continue
            shared = len(a.words & b.words)
            if not shared:
                continue
            jac = shared / len(a.words | b.words)
            cover = shared / min(len(a.words), len(b.words))
            if jac >= NEAR_TEXT:
                note(a, b, "nearly the same text")
            elif a.answer and a.answer == b.answer and cover >= NEAR_SAME_ANSWER and shared >= 2:
                note(a, b, "the same answer (%s) to nearly the same question" % " ".join(a.answer))
    return found


# ---- answer positions ---------------------------------------------------------

# Below this many items a lopsided spread is just chance.
SKEW_MIN_ITEMS = 12
# No position may take more than this multiple of its fair share of the
# right answers, nor less than the reciprocal: one in six winning one time
# in three is exactly the bunching a sharp player learns to exploit.
SKEW_FACTOR = 1.5


def skew_problem(label, positions, width):
    n = len(positions)
    if n < SKEW_MIN_ITEMS or width < 2:
        return None
    fair = n / width
    counts = Counter(positions)
    for pos in range(width):
        c = counts.get(pos, 0)
        if c > fair * SKEW_FACTOR or c < fair / SKEW_FACTOR:
            spread = ", ".join("%d: %d" % (p + 1, counts.get(p, 0)) for p in range(width))
            return "%s: right answers bunch by position (%s of %d; a fair share is %.1f each)" % (
                label, spread, n, fair)
    return None


def position_problems(name, pack):
    out = []
    by_width = {}

    def note(kind, opts, ans):
        if isinstance(opts, list) and is_int(ans) and 0 <= ans < len(opts):
            by_width.setdefault((kind, len(opts)), []).append(ans)

    for q in pack.get("questions") or []:
        if isinstance(q, dict):
            note("questions", q.get("options"), q.get("answer"))
    for r in pack.get("reveals") or []:
        if isinstance(r, dict):
            note("reveals", r.get("options"), r.get("answer"))
    for kind in ("oddone", "guesswho"):
        for it in pack.get(kind) or []:
            if isinstance(it, dict):
                note(kind, it.get("options"), it.get("answer", 0))
    for lad in pack.get("wipeout") or []:
        if isinstance(lad, dict):
            for rung in lad.get("rungs") or []:
                if isinstance(rung, dict):
                    note("wipeout rungs", rung.get("options"), rung.get("answer"))
    for (kind, width), positions in sorted(by_width.items()):
        p = skew_problem("%s: %s with %d options" % (name, kind, width), positions, width)
        if p:
            out.append(p)
    return out


# ---- answer slots that follow a pattern ------------------------------------

# A player who always taps the slot that a prompt usually uses ("Which famous
# place is this?" always first), or the slot that follows from the item's
# place in the list (a rotating cycle), wins without knowing anything. The
# Slow Reveal shows its options as written, and the other rounds do too when
# the host turns answer shuffling off.
#
# Prompt: among the items sharing one prompt (at least SLOT_GROUP_MIN of
# them), no slot may hold more than SLOT_GROUP_SHARE(width) of the answers,
# nor more than two when that share is less.
SLOT_GROUP_MIN = 4


def slot_group_share(width):
    return min(0.75, 2.0 / width)


# Position: for every lag k, the step from the answer slot k items back to
# this one, (slot[i] - slot[i-k]) mod width, must not be one fixed value for
# more than SLOT_STEP_SHARE(width) of the items, nor for a run of
# slot_step_run(width) items in a row.
SLOT_LAG_MIN_PAIRS = 8


def slot_step_share(width):
    return max(0.5, 1.6 / width)


def slot_step_run(width):
    return 14 if width == 2 else 8


def slot_sequences(pack):
    """Per option list: (label, [(prompt, slot, width)] in list order)."""
    seqs = []

    def entry(prompt, opts, ans):
        if isinstance(opts, list) and is_int(ans) and 0 <= ans < len(opts):
            return (prompt, ans, len(opts))
        return None

    def add(label, entries):
        entries = [e for e in entries if e]
        if entries:
            seqs.append((label, entries))

    qs = [q for q in pack.get("questions") or [] if isinstance(q, dict)]
    add("questions", [entry(q.get("category"), q.get("options"), q.get("answer")) for q in qs])
    rv = [r for r in pack.get("reveals") or [] if isinstance(r, dict)]
    add("reveals", [entry(r.get("text"), r.get("options"), r.get("answer")) for r in rv])
    od = [o for o in pack.get("oddone") or [] if isinstance(o, dict)]
    add("oddone", [entry(o.get("text") or "Which is the odd one out?", o.get("options"), o.get("answer", 0))
                   for o in od])
    gw = [g for g in pack.get("guesswho") or [] if isinstance(g, dict)]
    add("guesswho", [entry(g.get("subject"), g.get("options"), g.get("answer")) for g in gw])
    bn = [b for b in pack.get("binary") or [] if isinstance(b, dict)]
    add("binary", [entry((b.get("kind"), b.get("text")), [b.get("a"), b.get("b")], b.get("answer", 0))
                   for b in bn])
    rungs = []
    for lad in pack.get("wipeout") or []:
        if isinstance(lad, dict):
            for r, rung in enumerate(lad.get("rungs") or []):
                if isinstance(rung, dict):
                    rungs.append(entry("rung %d" % (r + 1), rung.get("options"), rung.get("answer")))
    add("wipeout rungs", rungs)
    return seqs


def slot_problems(name, pack):
    out = []
    for label, entries in slot_sequences(pack):
        groups = {}
        for prompt, slot, width in entries:
            groups.setdefault((str(prompt), width), []).append(slot)
        for (prompt, width), slots in sorted(groups.items()):
            if len(slots) < SLOT_GROUP_MIN:
                continue
            top, count = Counter(slots).most_common(1)[0]
            if count > max(2, slot_group_share(width) * len(slots)):
                out.append("%s: %s: the answer to %r is in slot %d for %d of its %d items" % (
                    name, label, prompt, top + 1, count, len(slots)))
        for width in sorted({w for _, _, w in entries}):
            slots = [s for _, s, w in entries if w == width]
            for lag in range(1, 2 * width + 1):
                if len(slots) - lag < SLOT_LAG_MIN_PAIRS:
                    break
                steps = [(slots[i] - slots[i - lag]) % width for i in range(lag, len(slots))]
                step, count = Counter(steps).most_common(1)[0]
                run = best = 0
                for i, st in enumerate(steps):
                    run = run + 1 if i and st == steps[i - 1] else 1
                    best = max(best, run)
                if count > slot_step_share(width) * len(steps) or best >= slot_step_run(width):
                    out.append("%s: %s with %d options: the answer slot follows the item's place "
                               "in the list (%d slots on from %d items back, %d of %d times, %d in a row)" % (
                                   name, label, width, step, lag, count, len(steps), best))
                    break
    return out


def pack_problems(named_packs, background=()):
    """Repeats across the given packs, and answers bunched or patterned by
    slot in each. `named_packs` holds (file name, pack) pairs."""
    items, problems = [], []
    for name, pack in named_packs:
        if not isinstance(pack, dict):
            continue
        items += asked_items(name, pack)
        problems += position_problems(name, pack)
        problems += slot_problems(name, pack)
    for a, b, why in repeats(items, background):
        problems.append("%s repeats %s: %s (%r / %r)" % (b.where, a.where, why, a.text[:70], b.text[:70]))
    return problems


def cross_pack_problems(argv):
    """Repeats across every shipped pack, and skewed answer positions in each."""
    paths = sorted(glob.glob(os.path.join(PACKS, "*.json")))
    extra = [p for p in argv if os.path.abspath(p) not in {os.path.abspath(q) for q in paths}]
    named, problems = [], []
    for path in paths + extra:
        try:
            with open(path, encoding="utf-8") as f:
                named.append((os.path.basename(path), json.load(f)))
        except (OSError, ValueError) as e:
            problems.append("%s: does not load (%s)" % (os.path.basename(path), e))
    return problems + pack_problems(named)


def shipped_items():
    """Every item of the shipped packs, as a background for weighing words."""
    items = []
    for path in sorted(glob.glob(os.path.join(PACKS, "*.json"))):
        with open(path, encoding="utf-8") as f:
            items += asked_items(os.path.basename(path), json.load(f))
    return items


def main(argv):
    paths = argv or sorted(glob.glob(os.path.join(PACKS, "bonus-*.json")))
    if not paths:
        print("no bonus packs found")
        return 1
    mine = {os.path.abspath(p) for p in paths}
    others = pack_ids(mine)
    counts = {}
    problems = []
    ids = {}
    for path in paths:
        problems += check_file(path, counts, others)
        try:
            with open(path, encoding="utf-8") as f:
                pid = json.load(f).get("id")
        except (OSError, ValueError, AttributeError):
            continue
        if pid in ids:
            problems.append("%s: id %r is also used by %s" % (os.path.basename(path), pid, ids[pid]))
        ids[pid] = os.path.basename(path)
    problems += cross_pack_problems(argv)
    for kind in sorted(counts):
        print("%-20s %d" % (kind, counts[kind]))
    for p in problems:
        print("PROBLEM " + p)
    print("%d problem(s) in %d file(s)" % (len(problems), len(paths)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
