#include "terminal/input_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.h"

namespace terminal {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Kind = InputEvent::Kind;
using Events = std::vector<InputEvent>;
using Time = InputStream::Time;

constexpr std::string_view kAnswer = "\x1b[?1;2c";

// What the terminal sends, in the order it writes it: each write at once,
// at `written`; the link hands it over at `delivered` (never before what
// was written earlier).
struct Write {
  milliseconds written;
  std::string bytes;
  milliseconds delivered = written;
};

// The terminal's side, as a real one behaves: it answers each query after
// everything it wrote before the query reached it, half a round trip after
// it was sent, and the link keeps the order.
struct Terminal {
  std::vector<Write> writes;
  milliseconds round_trip = 1ms;
  bool answers = true;
  std::string_view answer = kAnswer;
  // A multiplexer is between, and the stream was told so.
  bool multiplexer = false;
};

struct Outcome {
  Events events;  // neither replies nor ignored sequences
  Events replies;
  int queries = 0;
  std::vector<milliseconds> when;  // the time of each of events
  Time end;                        // when the last event came
  bool answer_due = false;         // at the end of the script
};

bool Kept(const InputEvent& event) {
  return event.kind != Kind::Reply && event.kind != Kind::Ignored;
}

// Drives the stream as the event loop does: one byte a read, every event
// taken, the query written, then a wait until the stream's deadline or the
// next byte. start_query: the start-up query went out at time 0.
Outcome Drive(Terminal terminal, bool start_query = true,
              DecodeContext context = {}) {
  const Time zero{};
  InputStream stream(context);
  stream.SetMultiplexed(terminal.multiplexer);
  if (start_query) stream.Asked(zero);
  std::stable_sort(
      terminal.writes.begin(), terminal.writes.end(),
      [](const Write& a, const Write& b) { return a.written < b.written; });
  std::vector<Write>& out = terminal.writes;
  Outcome outcome;
  Time now = zero;
  std::size_t next = 0;          // the first write not yet handed over
  milliseconds link_free = 0ms;  // the link keeps the order
  // Every event the stream has ready now, sorted into the outcome.
  const auto take_events = [&] {
    while (const std::optional<InputEvent> event = stream.Next(now)) {
      if (Kept(*event)) {
        outcome.events.push_back(*event);
        outcome.when.push_back(
            std::chrono::duration_cast<milliseconds>(now - zero));
        outcome.end = now;
      } else if (event->kind == Kind::Reply) {
        outcome.replies.push_back(*event);
      }
    }
  };
  for (int steps = 0; steps < 1'000'000; ++steps) {
    take_events();
    const std::string query = stream.TakeQuery();
    if (!query.empty()) {
      ++outcome.queries;
      EXPECT_EQ(query, kRoundTripQuery);
      if (terminal.answers) {
        const milliseconds sent =
            std::chrono::duration_cast<milliseconds>(now - zero);
        const Write answer{sent + terminal.round_trip / 2,
                           std::string(terminal.answer),
                           sent + terminal.round_trip};
        const auto at = std::upper_bound(
            out.begin() + static_cast<std::ptrdiff_t>(next), out.end(), answer,
            [](const Write& a, const Write& b) {
              return a.written < b.written;
            });
        out.insert(at, answer);
      }
    }
    const std::optional<Time> deadline = stream.Deadline();
    std::optional<Time> arrival;
    if (next < out.size()) {
      arrival = zero + std::max(out[next].delivered, link_free);
    }
    if (!deadline && !arrival) break;
    if (arrival && (!deadline || *arrival <= *deadline)) {
      now = std::max(now, *arrival);
      link_free = std::chrono::duration_cast<milliseconds>(now - zero);
      // One byte a read; the rest of the write is there at once.
      const std::string bytes = out[next++].bytes;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        stream.Add(std::string_view(bytes).substr(i, 1), now);
        if (i + 1 == bytes.size()) break;
        take_events();
      }
    } else {
      now = std::max(now, *deadline);
    }
  }
  outcome.answer_due = stream.AnswerDue(now);
  return outcome;
}

InputEvent Key(terminal::Key key, int code = kNoCode, Modifiers mods = 0) {
  InputEvent event;
  event.kind = Kind::Key;
  event.key = {key, code, mods};
  return event;
}
InputEvent Ch(char c) { return Key(Key::Character, c); }
InputEvent Escape() { return Key(Key::Escape, 27); }
InputEvent Of(Kind kind) {
  InputEvent event;
  event.kind = kind;
  return event;
}
InputEvent Motion(int row, int column) {
  InputEvent event = Of(Kind::Mouse);
  event.mouse = {MouseEvent::Action::Motion, 3, row, column, 0};
  return event;
}

// The terminal answered the start-up query at once.
Write Answered() { return {0ms, std::string(kAnswer)}; }

// Fault 1: a mouse report split after its ESC, the rest 60 ms later, as a
// network link splits it. It was Escape, which saves and ends the run.
TEST(InputStream, AMouseReportSplitAfterItsEscIsAMouseReport) {
  const Outcome whole =
      Drive({{Answered(), {10ms, "Zed"}, {100ms, "\x1b[<35;10;5M"}}});
  const Outcome split = Drive({{Answered(),
                                {10ms, "Zed"},
                                {100ms, "\x1b", 100ms},
                                {100ms, "[<35;10;5M", 160ms}}});
  const Events expected = {Ch('Z'), Ch('e'), Ch('d'), Motion(4, 9)};
  EXPECT_EQ(whole.events, expected);
  EXPECT_EQ(whole.queries, 0);
  EXPECT_EQ(split.events, expected);
  EXPECT_EQ(split.queries, 1);
  EXPECT_FALSE(split.answer_due);
}

// Fault 2: a report split in its middle: the rest was typed as text.
TEST(InputStream, ASequenceSplitInItsMiddleTypesNothing) {
  const Outcome outcome = Drive(
      {{Answered(), {100ms, "\x1b[<35;1", 100ms}, {100ms, "0;5M", 160ms}}});
  EXPECT_EQ(outcome.events, (Events{Motion(4, 9)}));
}

// Fault 3: start-up replies one byte per 60 ms: "1u" was typed and the ESC
// of the next reply taken as Escape before any key was pressed.
TEST(InputStream, RepliesTricklingInDuringTheProbeAreNoKeys) {
  const std::string replies = "\x1b[?1u\x1b[?62;22c";
  Terminal terminal;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const milliseconds at = 60ms * static_cast<int>(i + 1);
    terminal.writes.push_back({0ms, replies.substr(i, 1), at});
  }
  const Outcome outcome = Drive(terminal);
  EXPECT_EQ(outcome.events, Events{});
  ASSERT_EQ(outcome.replies.size(), 2u);
  EXPECT_EQ(outcome.replies[0].reply.kind, Reply::Kind::KeyboardFlags);
  EXPECT_EQ(outcome.replies[1].reply.kind, Reply::Kind::PrimaryAttributes);
  EXPECT_EQ(outcome.queries, 0);  // the probe's own answer decides
}

// Fault 4: a terminal that answered the keyboard protocol's query but does
// not act on the push still sends a lone ESC for Escape: it is Escape, as
// soon as the round trip confirms it.
TEST(InputStream, ALoneEscIsEscapeOnceTheAnswerComes) {
  const Outcome outcome =
      Drive({{{0ms, "\x1b[?0u" + std::string(kAnswer)}, {500ms, "\x1b"}}, 2ms});
  EXPECT_EQ(outcome.events, Events{Escape()});
  EXPECT_EQ(outcome.when, std::vector<milliseconds>{502ms});
  EXPECT_EQ(outcome.queries, 1);
  EXPECT_FALSE(outcome.answer_due);
}

// SyncTERM answers in a form of its own, which ends the start-up exchange
// and confirms a lone ESC as the DEC form does.
TEST(InputStream, SynctermsAnswerIsTheAnswer) {
  constexpr std::string_view kCterm = "\x1b[=67;84;101;114;109;1;316c";
  Terminal terminal{{{0ms, std::string(kCterm)}, {500ms, "\x1b"}}, 2ms};
  terminal.answer = kCterm;
  const Outcome outcome = Drive(terminal);
  EXPECT_EQ(outcome.events, Events{Escape()});
  EXPECT_EQ(outcome.when, std::vector<milliseconds>{502ms});
  EXPECT_EQ(outcome.queries, 1);
  EXPECT_EQ(outcome.replies.size(), 2u);
}

// A person who presses Escape and types on sends the next key a human gap
// later, in its own write; over a link it can arrive before the answer. A
// byte that no sequence goes on with confirms the Escape there, and is the
// next key. A key written with its ESC at once stays Alt and that key; a
// sequence cut after its ESC stays that sequence.
TEST(InputStream, AKeyTypedAfterALoneEscIsAKeyAfterEscape) {
  const InputEvent alt_x = Key(Key::Character, kNoCode, kAlt);
  const struct {
    std::string_view name;
    Terminal terminal;
    Events events;
  } cases[] = {
      // Slow links: a one-way delay, keys typed a gap after Escape.
      {"150 ms link, l 50 ms after",
       {{Answered(), {500ms, "\x1b", 650ms}, {550ms, "l", 700ms}}, 300ms},
       {Escape(), Ch('l')}},
      {"300 ms link, j 100 ms after",
       {{Answered(), {500ms, "\x1b", 800ms}, {600ms, "j", 900ms}}, 600ms},
       {Escape(), Ch('j')}},
      {"100 ms link, a space 30 ms after",
       {{Answered(), {500ms, "\x1b", 600ms}, {530ms, " ", 630ms}}, 200ms},
       {Escape(), Ch(' ')}},
      {"a second Escape",
       {{Answered(), {500ms, "\x1b"}, {501ms, "\x1b"}}, 4ms},
       {Escape(), Escape()}},
      {"Alt+x, written at once",
       {{Answered(), {500ms, "\x1bx"}}, 4ms},
       {alt_x}},
      {"Up, cut after its ESC",
       {{Answered(), {500ms, "\x1b", 500ms}, {500ms, "[A", 501ms}}, 4ms},
       {Key(Key::Up)}},
      {"SS3 Up, cut after its ESC",
       {{Answered(), {500ms, "\x1b", 500ms}, {500ms, "OA", 501ms}}, 4ms},
       {Key(Key::Up)}},
      {"a string, cut after its ESC",
       {{Answered(), {500ms, "\x1b", 500ms}, {500ms, "P>|x\x1b\\", 501ms}},
        4ms},
       {}},
      {"without an answer at start the clock waits less",
       {{{2000ms, "\x1b"}, {2020ms, "x"}}, 1ms, /*answers=*/false},
       {Escape(), Ch('x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Drive(c.terminal);
    EXPECT_EQ(outcome.events, c.events);
    EXPECT_FALSE(outcome.answer_due);
  }
}

// Inside tmux or GNU screen an Escape followed within the multiplexer's
// wait by another key comes as ESC and that key in one write: there it is
// the Escape key, and the key is consumed with it (the next one is not).
// Directly, a terminal writes each key on its own, so the same bytes are
// Alt and that key. A whole sequence after the ESC stays that key with
// Alt, and a sequence cut after its ESC stays that sequence, everywhere.
TEST(InputStream, AnEscAndAKeyAtOnceAreEscapeInsideAMultiplexer) {
  const InputEvent alt_l = Key(Key::Character, kNoCode, kAlt);
  const struct {
    std::string_view name;
    std::vector<Write> writes;
    Events multiplexed;
    Events direct;
  } cases[] = {
      {"Escape, then l and s 70 ms apart",
       {Answered(), {500ms, "\x1bl"}, {570ms, "s"}},
       {Escape(), Ch('s')},
       {alt_l, Ch('s')}},
      {"Escape, then Enter",
       {Answered(), {500ms, "\x1b\r"}},
       {Escape()},
       {Key(Key::Enter, kNoCode, kAlt)}},
      {"Escape, then a character of two bytes",
       {Answered(), {500ms, "\x1b\xc3\xa9"}, {570ms, "s"}},
       {Escape(), Ch('s')},
       {alt_l, Ch('s')}},
      {"Escape alone, l after the multiplexer's wait",
       {Answered(), {500ms, "\x1b"}, {1000ms, "l"}},
       {Escape(), Ch('l')},
       {Escape(), Ch('l')}},
      {"Escape twice",
       {Answered(), {500ms, "\x1b\x1b"}, {570ms, "s"}},
       {Escape(), Ch('s')},
       {Key(Key::Escape, kNoCode, kAlt), Ch('s')}},
      {"Alt+Escape in the keyboard protocol's form",
       {Answered(), {500ms, "\x1b[27;3u"}},
       {Key(Key::Escape, kNoCode, kAlt)},
       {Key(Key::Escape, kNoCode, kAlt)}},
      {"urxvt's Alt+Up",
       {Answered(), {500ms, "\x1b\x1b[A"}},
       {Key(Key::Up, kNoCode, kAlt)},
       {Key(Key::Up, kNoCode, kAlt)}},
      {"Alt+l in the keyboard protocol's form",
       {Answered(), {500ms, "\x1b[108;3u"}},
       {alt_l},
       {alt_l}},
      {"SS3 Up",
       {Answered(), {500ms, "\x1bOA"}},
       {Key(Key::Up)},
       {Key(Key::Up)}},
      {"Up, cut after its ESC",
       {Answered(), {500ms, "\x1b", 500ms}, {500ms, "[A", 560ms}},
       {Key(Key::Up)},
       {Key(Key::Up)}},
      {"a reply, cut after its ESC",
       {Answered(), {500ms, "\x1b", 500ms}, {500ms, "P>|x\x1b\\", 560ms}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool multiplexer : {true, false}) {
      SCOPED_TRACE(multiplexer ? "multiplexed" : "direct");
      Terminal terminal{c.writes, 4ms};
      terminal.multiplexer = multiplexer;
      const Outcome outcome = Drive(terminal);
      EXPECT_EQ(outcome.events, multiplexer ? c.multiplexed : c.direct);
      EXPECT_FALSE(outcome.answer_due);
    }
  }
  // A key the terminal's entry names by those bytes stays that key.
  const KeyString linux_keys[] = {{"\x1b\t", {Key::Tab, kNoCode, kShift}}};
  DecodeContext linux_console;
  linux_console.keys = linux_keys;
  Terminal terminal{{Answered(), {500ms, "\x1b\t"}}, 4ms};
  terminal.multiplexer = true;
  EXPECT_EQ(Drive(terminal, true, linux_console).events,
            Events{Key(Key::Tab, kNoCode, kShift)});
}

// Where the terminal did not answer at start, a lone ESC waits the classic
// 40 ms once the start-up answer is given up; a sequence that has begun
// waits as long as an answer would be waited for.
TEST(InputStream, WithoutAnAnswerAtStartTheClockDecides) {
  const Outcome outcome =
      Drive({{{2000ms, "\x1b"}, {3000ms, "\x1b["}, {3500ms, "A"}},
             1ms,
             /*answers=*/false});
  EXPECT_EQ(outcome.events, (Events{Escape(), Key(Key::Up)}));
  EXPECT_EQ(outcome.when, (std::vector<milliseconds>{2040ms, 3500ms}));
  EXPECT_EQ(outcome.queries, 0);
}

// An answer that never comes: what is pending is decided about a second
// later, and the clock stands in for the round trip from then on.
TEST(InputStream, AnAnswerThatNeverComesIsGivenUp) {
  Terminal terminal{{Answered(), {100ms, "\x1b"}, {3000ms, "\x1b"}},
                    1ms,
                    /*answers=*/false};
  const Outcome outcome = Drive(terminal);
  EXPECT_EQ(outcome.events, (Events{Escape(), Escape()}));
  ASSERT_EQ(outcome.when.size(), 2u);
  EXPECT_EQ(outcome.when[0], 100ms + kAnswerBound);
  EXPECT_EQ(outcome.when[1], 3040ms);
  EXPECT_EQ(outcome.queries, 1);
}

// Escape reported by the protocol ends the run at once, while the answer to
// an earlier query is still on its way: the run must wait for it.
TEST(InputStream, AnAnswerOnItsWayIsDueAtTheEnd) {
  const Time zero{};
  InputStream stream({});
  stream.Asked(zero);
  stream.Add("\x1b[?0u" + std::string(kAnswer), zero);
  while (stream.Next(zero)) {
  }
  stream.Add("\x1b", zero + 100ms);
  EXPECT_FALSE(stream.Next(zero + 100ms));  // nothing more at once?
  EXPECT_EQ(stream.Deadline(), zero + 100ms);
  EXPECT_FALSE(stream.Next(zero + 100ms));  // no: the query goes out
  EXPECT_EQ(stream.TakeQuery(), kRoundTripQuery);
  stream.Add("[A", zero + 130ms);
  EXPECT_EQ(stream.Next(zero + 130ms), Key(Key::Up));
  stream.Add("\x1b[27u", zero + 140ms);
  EXPECT_EQ(stream.Next(zero + 140ms), Escape());
  EXPECT_TRUE(stream.AnswerDue(zero + 140ms));
  stream.Add(kAnswer, zero + 200ms);
  EXPECT_EQ(stream.Next(zero + 200ms)->kind, Kind::Reply);
  EXPECT_FALSE(stream.AnswerDue(zero + 200ms));
  // One never given would have been waited for up to the bound.
  InputStream lost({});
  lost.Asked(zero);
  EXPECT_TRUE(lost.AnswerDue(zero + kAnswerBound - 1ms));
  EXPECT_FALSE(lost.AnswerDue(zero + kAnswerBound));
}

// Fault 5: a paste that stalled for more than 500 ms was ended, and the
// rest handled as typed keys: its CR moved the focus.
TEST(InputStream, APasteIsPasteHoweverLongItStalls) {
  const Outcome outcome = Drive({{Answered(),
                                  {100ms, "\x1b[200~ab"},
                                  {3000ms, "\rc"},
                                  {7000ms, "d\x1b[201~\r"}}});
  EXPECT_EQ(outcome.events,
            (Events{Of(Kind::PasteBegin), Ch('a'), Ch('b'), Ch('c'), Ch('d'),
                    Of(Kind::PasteEnd), Key(Key::Enter, 13)}));
}

// Only a silence of seconds ends a paste whose end marker never comes, and
// a cut-off marker with it; what follows is typed again.
TEST(InputStream, APasteWithoutItsEndMarkerEndsAfterASilence) {
  const Outcome outcome = Drive({{Answered(),
                                  {100ms, "\x1b[200~ab\x1b[20"},
                                  {100ms + kPasteSilence + 1000ms, "\r"}}});
  EXPECT_EQ(outcome.events, (Events{Of(Kind::PasteBegin), Ch('a'), Ch('b'),
                                    Of(Kind::PasteEnd), Key(Key::Enter, 13)}));
  EXPECT_EQ(outcome.when[3], 100ms + kPasteSilence);
}

// The answer to a query can come in the middle of a paste that began
// behind a cut ESC: it is consumed, not pasted.
TEST(InputStream, AnAnswerInsideAPasteIsNoText) {
  const Outcome outcome = Drive({{Answered(),
                                  {100ms, "\x1b", 100ms},
                                  {100ms, "[200~ab", 130ms},
                                  {200ms, "cd\x1b[201~"}},
                                 50ms});
  EXPECT_EQ(outcome.events, (Events{Of(Kind::PasteBegin), Ch('a'), Ch('b'),
                                    Ch('c'), Ch('d'), Of(Kind::PasteEnd)}));
  EXPECT_EQ(outcome.replies.size(), 2u);
}

// A fragment the answer shows to be incomplete, however the link cut it,
// is dropped without a key; a lone ESC is Escape.
TEST(InputStream, AFragmentResolvedByTheAnswerTypesNothing) {
  const std::string_view sequences[] = {
      "\x1b[<35;10;5M", "\x1b[1;5C",         "\x1bOA",        "\x1b[3~",
      "\x1b[27;5;9~",   "\x1b[97;5u",        "\x1b[[A",       "\x1b[200~",
      "\x1b[?62;22c",   "\x1bP>|tmux\x1b\\", "\x1b]11;x\x07", "\xe2\x96\x91",
      "\x1b[7$",        "\x1b[M !!",
  };
  for (const std::string_view sequence : sequences) {
    for (std::size_t length = 1; length < sequence.size(); ++length) {
      const std::string fragment(sequence.substr(0, length));
      SCOPED_TRACE(testing::PrintToString(fragment));
      const Outcome outcome = Drive({{Answered(), {100ms, fragment}}, 5ms});
      EXPECT_EQ(outcome.events,
                fragment == "\x1b" ? Events{Escape()} : Events{});
      EXPECT_EQ(outcome.queries, 1);
    }
  }
}

TEST(InputStream, ReadsOneByteOutsideAPaste) {
  InputStream stream({});
  EXPECT_EQ(stream.ReadSize(), 1u);
  stream.Add("\x1b[200~", Time{});
  EXPECT_EQ(stream.Next(Time{}), Of(Kind::PasteBegin));
  EXPECT_EQ(stream.ReadSize(), kPasteReadSize);
}

// Input that holds every kind of key, report and fragment, with no paste
// markers (a paste cut at the end ends by its own rule).
std::string RandomInput(std::mt19937& random) {
  const std::string_view pieces[] = {
      "\x1b", "\x1b",     "\x1b",   "[",    "O",      "P",    "]",
      "\\",   "\x07",     "1",      "2",    ";",      "~",    "u",
      "$",    "<",        "?",      ">",    "M",      "A",    "a",
      "x",    " ",        "\r",     "\t",   "\x7f",   "\xc3", "\xa9",
      "\xe2", "\x82",     "\x80",   "[A",   "[<35;1", "0;5M", "[1;5C",
      "[3~",  "[27;5;9~", "[97;5u", "[?1u", "OP",     "[[A",  "[?6c",
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::string in;
  for (int i = 0; i < 40; ++i) in += pieces[pick(random)];
  return in;
}

// What the input makes when it arrives at once but for the pauses (where
// the link held the rest back), followed by the answers to the queries
// sent for it (a reply in the input may have passed for an answer). Only a
// lone ESC before a pause differs: a byte after the pause that no sequence
// goes on with makes it the Escape key.
Events AllAtOnce(std::string input, const std::vector<std::size_t>& pauses,
                 int answers) {
  for (int i = 0; i < answers; ++i) input += kAnswer;
  const std::string_view all = input;
  Events events;
  DecodeContext context;
  std::size_t at = 0;
  // Takes the first event of in, if it is complete.
  const auto take = [&](std::string_view in, bool ended) {
    const Decoded decoded = Decode(in, context, ended);
    if (decoded.match != Match::Complete) return false;
    context.skip = decoded.skip;
    if (decoded.event.kind == Kind::PasteBegin) context.in_paste = true;
    if (decoded.event.kind == Kind::PasteEnd) context.in_paste = false;
    if (Kept(decoded.event)) events.push_back(decoded.event);
    at += decoded.used;
    return true;
  };
  for (const std::size_t pause : pauses) {
    while (at < pause && take(all.substr(at, pause - at), false)) {
    }
    const std::string_view rest = all.substr(at, pause - at);
    if (!rest.empty() && !context.in_paste && context.skip == Skip::Nothing &&
        rest.find_first_not_of('\x1b') == std::string_view::npos &&
        !ContinuesEscape(all[pause])) {
      while (at < pause) take(all.substr(at, pause - at), true);
    }
  }
  while (at < all.size()) {
    if (!take(all.substr(at), false)) take(all.substr(at), true);
  }
  return events;
}

// The terminal wrote the input at once; the link cuts it anywhere and hands
// the pieces over with any delay short of giving the answer up. Once the
// round trip resolves what is left, the events are those of the input
// arriving whole, but for a lone ESC that a pause showed to be Escape: a cut
// never fakes an Escape before what a sequence goes on with, never types a
// fragment.
TEST(InputStream, AnyCutWithAnyDelayGivesTheSameEvents) {
  std::mt19937 random(20240815);
  std::uniform_int_distribution<int> delay(0, 900);
  std::uniform_int_distribution<int> round_trip(1, 300);
  for (int trial = 0; trial < 400; ++trial) {
    const std::string in = RandomInput(random);
    SCOPED_TRACE(testing::PrintToString(in));
    std::uniform_int_distribution<std::size_t> position(1, in.size());
    std::vector<std::size_t> cuts(1 + static_cast<std::size_t>(trial % 6));
    for (std::size_t& cut : cuts) cut = position(random);
    cuts.push_back(in.size());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    Terminal terminal;
    terminal.round_trip = milliseconds(round_trip(random));
    terminal.writes.push_back(Answered());
    std::vector<std::size_t> pauses;
    std::size_t from = 0;
    milliseconds at = 10ms;
    for (const std::size_t cut : cuts) {
      const milliseconds wait(delay(random));
      if (wait > 0ms && from > 0) pauses.push_back(from);
      at += wait;
      terminal.writes.push_back({10ms, in.substr(from, cut - from), at});
      from = cut;
    }
    const Outcome outcome = Drive(terminal);
    ASSERT_EQ(outcome.events, AllAtOnce(in, pauses, outcome.queries));
    EXPECT_FALSE(outcome.answer_due);
  }
}

}  // namespace
}  // namespace terminal
