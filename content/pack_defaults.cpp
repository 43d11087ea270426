// Fallback content for the rounds whose items no installed pack supplies.
#include "content/packs.h"

namespace ploverly::content {

// The count is part of the type and has to change with the list. A twentieth prompt without
// raising 19 does not compile, but taking one out without lowering it does, and leaves an empty
// prompt at the end.
const std::array<std::string_view, 19> DEFAULT_PROMPTS{
    "The worst possible thing to shout in a quiet library.",
    "A terrible name for a brand-new perfume.",
    "The real reason the dinosaurs went extinct.",
    "What you'd do with exactly five minutes of being invisible.",
    "The secret ingredient in grandma's legendary cooking.",
    "A rejected slogan for a fast-food chain.",
    "The last thing you want to hear from your pilot.",
    "A superpower that sounds amazing but is actually useless.",
    "The title of your inevitable autobiography.",
    "What aliens will think the moment they finally find Earth.",
    "A truly terrible idea for a theme-park ride.",
    "The worst gift to bring to a wedding.",
    "A confusing thing to yell during a fire drill.",
    "The real reason your Wi-Fi keeps dropping.",
    "A rejected flavour of ice cream.",
    "The worst possible name for a boat.",
    "What your pet is definitely thinking about you.",
    "A terrible motivational poster slogan.",
    "The most useless item to bring to a desert island.",
};

// Each entry pairs a question with its numeric answer, from 3 up to 10080 (7 days × 24 hours × 60
// minutes). The outer brace pair opens the std::array and the second one the plain array inside
// it; with entries that are braced themselves, dropping a pair would not compile.
const std::array<NumberItem, 14> DEFAULT_NUMBERS{{
    {"How many bones are in the adult human body?", 206},
    {"How many keys are on a standard piano?", 88},
    {"How many countries are UN members?", 193},
    {"How tall is the Eiffel Tower to the tip, in metres?", 330},
    {"How many hearts does an octopus have?", 3},
    {"How many times does the average person blink per minute?", 17},
    {"How many dimples are on a typical golf ball?", 336},
    {"How many moons does Jupiter have (known, 2023)?", 95},
    {"How many squares are on a chessboard?", 64},
    {"How many minutes are in a full week?", 10080},
    {"How many strings does a standard guitar have?", 6},
    {"At what temperature (°C) does water boil at sea level?", 100},
    {"How many players are on a soccer team on the pitch?", 11},
    {"How many teeth does an adult human usually have?", 32},
}};

// Each sentence holds a single "___" where the missing words go, and the second text is what fills
// it: "Honey never ___ if stored properly." takes "spoils". The answers are lower case without an
// article or full stop, so they read on in the sentence as they stand.
const std::array<LieItem, 14> DEFAULT_LIES{{
    {"In 2016 a Japanese town elected a ___ as its honorary stationmaster.", "cat"},
    {"Until 2013 it was illegal in Ohio to get a fish ___.", "drunk"},
    {"The first item ever sold on eBay was a broken ___.", "laser pointer"},
    {"Competitive ___ hugging is a real timed sport in Finland.", "tree"},
    {"A group of flamingos is officially called a ___.", "flamboyance"},
    {"In Switzerland it's considered cruel to own just one ___.", "guinea pig"},
    {"NASA admitted it taped over the original recordings of the ___.", "moon landing"},
    {"The inventor of the Pringles can is buried in one, along with his ___.", "ashes"},
    {"The Eiffel Tower can grow up to 15 cm taller in the ___.", "summer"},
    {"A ___ has three eyelids on each eye.", "camel"},
    {"The dot over a lowercase 'i' or 'j' is called a ___.", "tittle"},
    {"Honey never ___ if stored properly.", "spoils"},
    {"A group of owls is called a ___.", "parliament"},
    {"The shortest war in history lasted about 38 ___.", "minutes"},
}};

// Short phrases without a capital or full stop, unlike DEFAULT_PROMPTS. Several share a row, so
// count entries and not rows when changing the 10. A forgotten comma still compiles: the two
// neighbouring literals join into one prompt and the last entry becomes empty.
const std::array<std::string_view, 10> DEFAULT_DRAW_PROMPTS{
    "a cat riding a skateboard", "a robot walking its dog",  "a haunted sandwich",
    "a penguin at the gym",      "a dragon eating spaghetti", "the world's worst superhero",
    "a duck driving a bus",      "a wizard stuck in traffic", "an alien on holiday",
    "a shark in a hot air balloon",
};

}  // namespace ploverly::content
