// Terminal input over time: the decoder driven by the bytes as they arrive
// and by the clock, with the round trip that tells a lone Escape from the
// start of a sequence cut by the link. Pure: the shell reads, writes and
// keeps the clock, and this decides.
//
// A terminal writes all the bytes of one key at once and answers a query
// only after everything it sent before, in order, through every link and
// multiplexer. So when the bytes so far are the start of something and no
// more follow at once, the primary device attributes request goes out: the
// bytes that come before its answer are the rest of what was begun, and
// the answer itself (a reply, consumed like every reply) says that nothing
// more of it is coming. A lone ESC is the one exception: what can go on
// from it is a sequence, so a later byte that begins none is a key typed
// after the Escape key, which it confirms at once (over a slow link such a
// key can come before the answer). A terminal that did not answer the
// request at start gets the classic timed wait instead.
//
// A multiplexer between the terminal and the program (tmux, GNU screen)
// holds a lone ESC for a wait of its own and, when the next key comes
// within it, hands both on in one write: the bytes of Alt and that key.
// There an ESC followed at once by a byte that no sequence goes on with is
// taken as the Escape key (ESC ESC too, where no sequence follows), and
// the key behind it is consumed with it:
// losing a pressed Escape would type the key into the form and make the
// next Escape save what the user never meant.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/input_decoder.h"
#include "terminal/key_event.h"

namespace terminal {

inline constexpr std::string_view kRoundTripQuery = "\x1b[c";

// An answer that never comes: after this long without it (or any byte),
// what is pending is decided without it, and from then on the timed wait
// stands in for the round trip until an answer shows up again.
inline constexpr std::chrono::milliseconds kAnswerBound{1000};

// A paste whose end marker never comes ends after this long without a byte:
// long enough for any stall of a link, short enough not to lock up the form.
inline constexpr std::chrono::milliseconds kPasteSilence{5000};

// How many bytes one read may take inside a paste. Outside one a read takes
// one byte, so that the key that ends the run is the last byte taken from
// the terminal and keys typed after it are left for the shell.
inline constexpr std::size_t kPasteReadSize = 4096;

class InputStream {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;

  explicit InputStream(DecodeContext context);

  // A query went out whose answer ends with the primary device attributes
  // (the start-up query): the terminal owes that answer.
  void Asked(Time now);

  // Bytes read from the terminal.
  void Add(std::string_view bytes, Time now);

  // The next event, or nullopt when there is none yet. After nullopt the
  // shell writes TakeQuery(), then waits for input until Deadline() before
  // calling again: the first wait after a cut-off sequence, of no time at
  // all, is how "nothing followed at once" is told.
  std::optional<InputEvent> Next(Time now);

  // Bytes to write to the terminal now: the round-trip query, or nothing.
  std::string TakeQuery();

  // When to call Next again if no byte comes; nullopt: not before one does.
  std::optional<Time> Deadline() const;

  // How many bytes the next read may take.
  std::size_t ReadSize() const;

  // Whether a multiplexer is between: from then on an ESC and a key in
  // one read are the Escape key, with that key consumed.
  void SetMultiplexed(bool multiplexed) { multiplexed_ = multiplexed; }

  // An answer is owed and still expected: ending the run now would let it
  // land in the user's shell as typed text.
  bool AnswerDue(Time now) const;
  // Some answer is owed (the start-up probe waits for its own).
  bool awaiting_answer() const { return !asked_.empty(); }

  // The decoder's settings that follow the terminal's answers (key strings,
  // what a bare 0x08 is); in_paste, answer_due and skip stay this class's.
  DecodeContext& context() { return context_; }
  const DecodeContext& context() const { return context_; }

 private:
  // How a cut-off sequence is waiting to be decided.
  enum class Wait : std::uint8_t { None, AtOnce, Answer, Timer };

  std::string_view Rest() const;
  // What is pending is ESC alone, or ESC ESC: a key of its own, or the
  // start of a sequence.
  bool LoneEscape() const;
  InputEvent Take(const Decoded& decoded);
  std::optional<InputEvent> Decide(Time now);
  Time AnswerBound() const;
  Time TimerEnd() const;
  void ForgetLostAnswers(Time now);

  DecodeContext context_;
  std::string pending_;
  std::size_t decoded_ = 0;  // pending_ before this is consumed
  // The first bytes of the rest: a lone ESC that a later byte showed to be
  // the Escape key (or ESC ESC, Alt+Escape).
  std::size_t escape_length_ = 0;
  // The lone ESC pending came through a multiplexer with a key right
  // behind it: the next event, ESC and that key, is the Escape key.
  bool escape_takes_key_ = false;
  bool multiplexed_ = false;
  Wait wait_ = Wait::None;
  Time at_once_{};
  Time last_byte_{};
  std::deque<Time> asked_;  // queries not yet answered, oldest first
  bool round_trip_ = true;
  std::string query_;
};

}  // namespace terminal
