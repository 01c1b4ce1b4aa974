#include "terminal/keyboard_protocol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.h"

namespace terminal {
namespace {

using Events = std::vector<InputEvent>;

constexpr std::string_view kReportingNames[] = {"Legacy", "ModifyOtherKeys",
                                                "Progressive"};

std::string_view Name(KeyReporting reporting) {
  return kReportingNames[static_cast<std::size_t>(reporting)];
}

// What one start-up exchange left behind.
struct Exchange {
  CapabilityProbe probe;
  // The events kept for the loop, then the bytes it decodes next.
  Events events;
  std::string rest;
};

// Runs the exchange as the terminal is read at start-up: each piece is what
// one read brings; once the pieces run out, the wait has run out too (for
// the replies, or for the rest of a lone Escape after them).
Exchange Answer(const std::vector<std::string>& reads) {
  Exchange result;
  CapabilityExchange exchange({});
  for (const std::string& read : reads) exchange.Add(read);
  if (exchange.probe().complete() && !exchange.complete()) exchange.TimeOut();
  result.probe = exchange.probe();
  const std::deque<InputEvent> events = exchange.TakeEvents();
  result.events.assign(events.begin(), events.end());
  result.rest = exchange.TakeRest();
  return result;
}

// The events the loop then makes of the exchange: those kept, then its
// rest decoded with Escape reported or not as the exchange chose, with no
// more bytes to come.
Events EventsAfter(const Exchange& exchange) {
  DecodeContext context;
  context.escape_is_reported =
      exchange.probe.reporting() == KeyReporting::Progressive;
  Events events = exchange.events;
  std::string_view rest = exchange.rest;
  while (!rest.empty()) {
    Decoded decoded = Decode(rest, context, /*timed_out=*/false);
    if (decoded.match != Match::Complete) {
      decoded = Decode(rest, context, /*timed_out=*/true);
    }
    events.push_back(decoded.event);
    rest.remove_prefix(decoded.used);
    context.skip = decoded.skip;
  }
  return events;
}

std::string Join(const std::vector<std::string_view>& parts) {
  std::string joined;
  for (const std::string_view part : parts) joined += part;
  return joined;
}

// bytes cut into reads at the given offsets, in ascending order.
std::vector<std::string> Cut(std::string_view bytes,
                             const std::vector<std::size_t>& cuts) {
  std::vector<std::string> reads;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    reads.emplace_back(bytes.substr(from, cut - from));
    from = cut;
  }
  reads.emplace_back(bytes.substr(from));
  return reads;
}

std::vector<std::string> ByteByByte(std::string_view bytes) {
  std::vector<std::string> reads;
  for (const char byte : bytes) reads.emplace_back(1, byte);
  return reads;
}

// The event a key's bytes make when typed on their own.
InputEvent Alone(std::string_view key) {
  return Decode(key, {}, /*timed_out=*/true).event;
}

// What terminals answer to the start-up query, reply by reply; the last
// reply, where there is one, is the primary device attributes.
struct Terminal {
  std::string_view name;
  std::vector<std::string_view> replies;
  KeyReporting reporting;
  bool synchronized_output;
  bool complete;
  std::string_view reporting_on;
};

const Terminal kTerminals[] = {
    {"offers the protocol",
     {"\x1b[?0u", "\x1b[?62;c"},
     KeyReporting::Progressive,
     false,
     true,
     "\x1b[>1u"},
    {"offers the protocol, synchronized output and its name",
     {"\x1b[?0u", "\x1b[?2026;2$y", "\x1bP>|kitty(0.26.5)\x1b\\", "\x1b[?62;c"},
     KeyReporting::Progressive,
     true,
     true,
     "\x1b[>1u"},
    {"offers the protocol and modifyOtherKeys",
     {"\x1b[?1u", "\x1b[>4;0m", "\x1b[?2026;1$y", "\x1b[?62;4;22c"},
     KeyReporting::Progressive,
     true,
     true,
     "\x1b[>1u"},
    {"xterm 379",
     {"\x1b[>4;0m", "\x1b[?2026;0$y", "\x1bP>|XTerm(379)\x1b\\",
      "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
     KeyReporting::ModifyOtherKeys,
     false,
     true,
     "\x1b[>4;2m"},
    {"an xterm that answers no modifyOtherKeys query",
     {"\x1b[?2026;0$y", "\x1bP>|XTerm(370)\x1b\\",
      "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
     KeyReporting::Legacy,
     false,
     true,
     ""},
    {"tmux 3.3a",
     {"\x1bP>|tmux 3.3a\x1b\\", "\x1b[?1;2c"},
     KeyReporting::ModifyOtherKeys,
     false,
     true,
     "\x1b[>4;2m"},
    {"a tmux that answers the mode query",
     {"\x1b[?2026;2$y", "\x1bP>|tmux 3.5a\x1b\\", "\x1b[?1;2c"},
     KeyReporting::ModifyOtherKeys,
     true,
     true,
     "\x1b[>4;2m"},
    {"a terminal with synchronized output only",
     {"\x1b[?2026;2$y", "\x1bP>|VTE(7600)\x1b\\", "\x1b[?65;1;9c"},
     KeyReporting::Legacy,
     true,
     true,
     ""},
    {"the Linux console", {"\x1b[?6c"}, KeyReporting::Legacy, false, true, ""},
    {"no reply at all", {}, KeyReporting::Legacy, false, false, ""},
    {"a protocol reply whose closing reply is lost",
     {"\x1b[?0u"},
     KeyReporting::Progressive,
     false,
     false,
     "\x1b[>1u"},
};

void ExpectChoice(const Terminal& terminal, const Exchange& exchange) {
  EXPECT_EQ(Name(exchange.probe.reporting()), Name(terminal.reporting));
  EXPECT_EQ(exchange.probe.synchronized_output(), terminal.synchronized_output);
  EXPECT_EQ(exchange.probe.complete(), terminal.complete);
  EXPECT_EQ(ReportingOn(exchange.probe.reporting()), terminal.reporting_on);
}

TEST(CapabilityProbe, EachTerminalsAnswerInOneRead) {
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    const Exchange exchange = Answer({Join(terminal.replies)});
    ExpectChoice(terminal, exchange);
    EXPECT_TRUE(exchange.events.empty());
    EXPECT_EQ(exchange.rest, "");
  }
}

TEST(CapabilityProbe, TakeSaysCompleteAtTheClosingReplyOnly) {
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    CapabilityProbe probe;
    std::vector<bool> results;
    DecodeContext context;
    for (const std::string_view reply : terminal.replies) {
      const Decoded decoded = Decode(reply, context, /*timed_out=*/false);
      ASSERT_EQ(decoded.event.kind, InputEvent::Kind::Reply);
      results.push_back(probe.Take(decoded.event.reply));
    }
    std::vector<bool> expected(terminal.replies.size(), false);
    if (terminal.complete) expected.back() = true;
    EXPECT_EQ(results, expected);
  }
}

TEST(CapabilityProbe, HoweverTheAnswerIsSplitAcrossReads) {
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    const std::string answer = Join(terminal.replies);
    ExpectChoice(terminal, Answer(ByteByByte(answer)));
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut);
      const Exchange exchange = Answer(Cut(answer, {cut}));
      ExpectChoice(terminal, exchange);
      EXPECT_TRUE(exchange.events.empty());
      EXPECT_EQ(exchange.rest, "");
    }
  }
}

TEST(CapabilityProbe, KeysTypedBetweenRepliesAreKeptInOrder) {
  const std::string_view keys[] = {"a",      "\t",        "\r",       "\x7f",
                                   "\x1b[A", "\x1b[1;5C", "\xc3\xa9", "\x03"};
  for (const Terminal& terminal : kTerminals) {
    if (terminal.replies.empty()) continue;
    SCOPED_TRACE(terminal.name);
    // Before each reply in turn, closing one included, and split everywhere.
    for (std::size_t at = 0; at < terminal.replies.size(); ++at) {
      for (const std::string_view key : keys) {
        SCOPED_TRACE(testing::Message()
                     << "before reply " << at << ": "
                     << testing::PrintToString(std::string(key)));
        std::vector<std::string_view> parts = terminal.replies;
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), key);
        const std::string answer = Join(parts);
        const Exchange whole = Answer({answer});
        ExpectChoice(terminal, whole);
        EXPECT_EQ(EventsAfter(whole), Events{Alone(key)});
        const Exchange split = Answer(ByteByByte(answer));
        ExpectChoice(terminal, split);
        EXPECT_EQ(EventsAfter(split), Events{Alone(key)});
      }
    }
  }
}

TEST(CapabilityProbe, WhatFollowsTheClosingReplyIsLeftForTheLoop) {
  // Keys typed after the terminal's last reply and a late reply to another
  // query: none of it belongs to the exchange.
  const Exchange exchange =
      Answer({"\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2cab", "\x1b[?2026;2$y"});
  EXPECT_TRUE(exchange.probe.complete());
  EXPECT_FALSE(exchange.probe.synchronized_output());
  InputEvent late;
  late.kind = InputEvent::Kind::Reply;
  late.reply = {Reply::Kind::ModeReport, 2026, 2};
  EXPECT_EQ(exchange.events, (Events{Alone("a"), Alone("b"), late}));
  EXPECT_EQ(exchange.rest, "");
}

TEST(CapabilityProbe, OnlyAKnownSynchronizedOutputModeWrapsFrames) {
  // 1 set and 2 reset are known; 0 is unknown, and 3 and 4 are permanent,
  // so switching the mode means nothing.
  const struct {
    std::string_view reply;
    bool synchronized_output;
  } cases[] = {
      {"\x1b[?2026;1$y", true},  {"\x1b[?2026;2$y", true},
      {"\x1b[?2026;0$y", false}, {"\x1b[?2026;3$y", false},
      {"\x1b[?2026;4$y", false}, {"\x1b[?2004;2$y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.reply)));
    const Exchange exchange = Answer({std::string(c.reply) + "\x1b[?1;2c"});
    EXPECT_TRUE(exchange.probe.complete());
    EXPECT_EQ(exchange.probe.synchronized_output(), c.synchronized_output);
    EXPECT_EQ(Name(exchange.probe.reporting()), Name(KeyReporting::Legacy));
  }
}

// A user who presses Escape as the program starts, or typed it ahead, sends
// a lone ESC before the terminal's answer, in the classic form since nothing
// has been switched on yet: it is the Escape key whatever the exchange
// chooses.
TEST(CapabilityProbe, EscapeTypedJustBeforeAReplyIsKept) {
  for (const Terminal& terminal : kTerminals) {
    if (terminal.replies.empty()) continue;
    SCOPED_TRACE(terminal.name);
    for (std::size_t at = 0; at < terminal.replies.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "before reply " << at);
      std::vector<std::string_view> parts = terminal.replies;
      parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), "\x1b");
      const Exchange exchange = Answer(ByteByByte(Join(parts)));
      ExpectChoice(terminal, exchange);
      EXPECT_EQ(EventsAfter(exchange), Events{Alone("\x1b")});
    }
  }
}

}  // namespace
}  // namespace terminal
