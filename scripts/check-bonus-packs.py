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

Across every shipped pack (trivia included) it looks for an evening asking the
same thing twice: questions, rungs, numbers, lies and two-option items whose
normalised text is the same or nearly the same, or that give the same answer
to nearly the same question. And it fails when the right answers bunch in
some option positions (reveal pictures, odd-one-out sets, guess-who items,
ladder rungs and each trivia pack's questions), since always picking one
position should not pay.

Usage: python3 scripts/check-bonus-packs.py [PACK.json ...]
Exit status 0 when every file is clean; the counts per item kind are printed.
"""

import base64
import glob
import json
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


def check_texts(rep, kind, items):
    seen = set()
    for i, t in enumerate(items):
        where = "%s[%d]" % (kind, i)
        if not nonblank(t):
            rep.bad(where, "not a non-empty text")
            continue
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
    """Lower-case, accents off, punctuation to spaces, runs of space to one."""
    t = unicodedata.normalize("NFKD", str(text))
    t = "".join(c for c in t if not unicodedata.combining(c)).lower()
    t = "".join(c if c.isalnum() else " " for c in t)
    return " ".join(t.split())


def stem(word):
    for end in ("ies", "es", "s"):
        if len(word) > len(end) + 3 and word.endswith(end):
            return word[: -len(end)] + ("y" if end == "ies" else "")
    return word


def content_words(text):
    return frozenset(stem(w) for w in fold(text).split() if w not in STOP)


class Asked:
    """One thing an evening can ask: where it is, its text and its right answer."""

    def __init__(self, where, text, answer):
        self.where = where
        self.text = fold(text)
        self.words = content_words(text)
        self.answer = fold(answer) if answer is not None else None


def asked_items(name, pack):
    """Everything in one pack that states a fact, with its answer."""
    out = []

    def add(where, text, answer):
        if is_text(text) and text.strip():
            out.append(Asked("%s %s" % (name, where), text, answer))

    def pick(opts, ans):
        if isinstance(opts, list) and is_int(ans) and 0 <= ans < len(opts):
            return opts[ans]
        return None

    for i, q in enumerate(pack.get("questions") or []):
        if isinstance(q, dict):
            add("questions[%d]" % i, q.get("text"), pick(q.get("options"), q.get("answer")))
    for i, n in enumerate(pack.get("numbers") or []):
        if isinstance(n, dict):
            add("numbers[%d]" % i, n.get("text"), str(n.get("answer")))
    for i, l in enumerate(pack.get("lies") or []):
        if isinstance(l, dict) and is_text(l.get("text")):
            add("lies[%d]" % i, l["text"].replace("___", " "), l.get("answer"))
    for i, b in enumerate(pack.get("binary") or []):
        if isinstance(b, dict):
            text = "%s %s %s" % (b.get("text") or "", b.get("a") or "", b.get("b") or "")
            add("binary[%d]" % i, text, None)
    for i, o in enumerate(pack.get("oddone") or []):
        if isinstance(o, dict) and isinstance(o.get("options"), list):
            add("oddone[%d]" % i, " ".join(map(str, o["options"])), None)
    for i, g in enumerate(pack.get("guesswho") or []):
        if isinstance(g, dict) and isinstance(g.get("clues"), list):
            for c, clue in enumerate(g["clues"]):
                add("guesswho[%d].clues[%d]" % (i, c), clue, None)
    for i, lad in enumerate(pack.get("wipeout") or []):
        if isinstance(lad, dict):
            for r, rung in enumerate(lad.get("rungs") or []):
                if isinstance(rung, dict):
                    add("wipeout[%d].rungs[%d]" % (i, r), rung.get("text"),
                        pick(rung.get("options"), rung.get("answer")))
    for kind in ("prompts", "draw_prompts"):
        for i, t in enumerate(pack.get(kind) or []):
            add("%s[%d]" % (kind, i), t, None)
    return out


def repeats(items):
    """Pairs that ask the same thing: same text, near text, or same answer to a near question."""
    found = []
    for i, a in enumerate(items):
        for b in items[i + 1:]:
            if a.text == b.text:
                found.append((a, b, "the same text"))
                continue
            if len(a.words) < 2 or len(b.words) < 2:
                continue
            shared = len(a.words & b.words)
            if not shared:
                continue
            jac = shared / len(a.words | b.words)
            cover = shared / min(len(a.words), len(b.words))
            if jac >= NEAR_TEXT:
                found.append((a, b, "nearly the same text"))
            elif a.answer and a.answer == b.answer and cover >= NEAR_SAME_ANSWER and shared >= 2:
                found.append((a, b, "the same answer (%s) to nearly the same question" % a.answer))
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


def cross_pack_problems(argv):
    """Repeats across every shipped pack, and skewed answer positions in each."""
    paths = sorted(glob.glob(os.path.join(PACKS, "*.json")))
    extra = [p for p in argv if os.path.abspath(p) not in {os.path.abspath(q) for q in paths}]
    items, problems = [], []
    for path in paths + extra:
        try:
            with open(path, encoding="utf-8") as f:
                pack = json.load(f)
        except (OSError, ValueError) as e:
            problems.append("%s: does not load (%s)" % (os.path.basename(path), e))
            continue
        if not isinstance(pack, dict):
            continue
        items += asked_items(os.path.basename(path), pack)
        problems += position_problems(os.path.basename(path), pack)
    for a, b, why in repeats(items):
        problems.append("%s repeats %s: %s (%r / %r)" % (b.where, a.where, why, a.text[:70], b.text[:70]))
    return problems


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
