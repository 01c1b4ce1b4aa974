#include "terminal/input_stream.h"

#include <algorithm>
#include <utility>

namespace terminal {

InputStream::InputStream(DecodeContext context) : context_(context) {}

void InputStream::Asked(Time now) { asked_.push_back(now); }

void InputStream::Add(std::string_view bytes, Time now) {
  if (bytes.empty()) return;
  if (decoded_ > 0 && decoded_ >= pending_.size() / 2) {
    pending_.erase(0, decoded_);
    decoded_ = 0;
  }
  // A lone ESC that nothing followed at once is the Escape key once a byte
  // comes that no sequence goes on with: a key typed after it, even before
  // the answer that would have confirmed it.
  if ((wait_ == Wait::Answer || wait_ == Wait::Timer) && LoneEscape() &&
      !ContinuesEscape(bytes[0])) {
    escape_length_ = Rest().size();
  }
  // Through a multiplexer the same bytes at once are Escape and a key
  // typed quickly after it; ESC before ESC stays Alt on what follows.
  if (wait_ == Wait::AtOnce && multiplexed_ && LoneEscape() &&
      Rest().size() == 1 && bytes[0] != '\x1b' && !ContinuesEscape(bytes[0])) {
    escape_takes_key_ = true;
  }
  pending_.append(bytes);
  last_byte_ = now;
  // More came: whether it is all there is looked at afresh.
  if (wait_ == Wait::AtOnce) wait_ = Wait::None;
}

std::string_view InputStream::Rest() const {
  return std::string_view(pending_).substr(decoded_);
}

InputEvent InputStream::Take(const Decoded& decoded) {
  // Escape pressed twice within a multiplexer's wait comes as ESC ESC, the
  // bytes of Alt+Escape.
  const bool double_escape =
      multiplexed_ && Rest().substr(0, decoded.used) == "\x1b\x1b";
  decoded_ += decoded.used;
  escape_length_ -= std::min(escape_length_, decoded.used);
  context_.skip = decoded.skip;
  wait_ = Wait::None;
  const InputEvent& event = decoded.event;
  // An ESC and a key at once through a multiplexer: the Escape key, with
  // the key consumed; unless the terminal's entry names those bytes as a
  // key of their own (the Linux console's ESC Tab is Shift+Tab).
  if ((std::exchange(escape_takes_key_, false) &&
       (event.kind == InputEvent::Kind::Ignored ||
        (event.kind == InputEvent::Kind::Key &&
         (event.key.mods & kAlt) != 0))) ||
      (double_escape && event.kind == InputEvent::Kind::Key &&
       event.key.key == Key::Escape)) {
    return Decode("\x1b", context_, /*ended=*/true).event;
  }
  switch (event.kind) {
    case InputEvent::Kind::PasteBegin:
      context_.in_paste = true;
      break;
    case InputEvent::Kind::PasteEnd:
      context_.in_paste = false;
      break;
    case InputEvent::Kind::Reply:
      if (event.reply.kind == Reply::Kind::PrimaryAttributes) {
        // Answers come in the order asked. One that comes after its bound
        // still shows that the terminal answers.
        if (!asked_.empty()) asked_.pop_front();
        round_trip_ = true;
      }
      break;
    default:
      break;
  }
  return event;
}

bool InputStream::LoneEscape() const {
  const std::string_view rest = Rest();
  return !rest.empty() && context_.skip == Skip::Nothing &&
         rest.find_first_not_of('\x1b') == std::string_view::npos;
}

InputStream::Time InputStream::AnswerBound() const {
  return std::max(asked_.front(), last_byte_) + kAnswerBound;
}

InputStream::Time InputStream::TimerEnd() const {
  // Only a lone ESC (or two: Alt+Escape) can be a key of its own; a
  // sequence or character that has begun waits for its rest as long as an
  // answer would be waited for.
  return last_byte_ + (LoneEscape() ? std::chrono::milliseconds(kEscapeWaitMs)
                                    : kAnswerBound);
}

void InputStream::ForgetLostAnswers(Time now) {
  if (asked_.empty() || now < AnswerBound()) return;
  asked_.clear();
  round_trip_ = false;
}

std::optional<InputEvent> InputStream::Next(Time now) {
  context_.answer_due = !asked_.empty();
  if (escape_length_ > 0) {
    return Take(Decode(Rest().substr(0, escape_length_), context_,
                       /*ended=*/true));
  }
  const Decoded decoded = Decode(Rest(), context_, /*ended=*/false);
  if (decoded.match == Match::Complete) return Take(decoded);
  if (context_.in_paste) {
    // Every byte up to the end marker is paste, however long it stalls;
    // only a silence of seconds ends it, and a cut-off marker with it.
    if (now < last_byte_ + kPasteSilence) return std::nullopt;
    pending_.clear();
    decoded_ = 0;
    context_.skip = Skip::Nothing;
    InputEvent end;
    end.kind = InputEvent::Kind::PasteEnd;
    return Take({Match::Complete, end, 0, Skip::Nothing});
  }
  if (decoded.match == Match::None) {
    ForgetLostAnswers(now);
    wait_ = Wait::None;
    return std::nullopt;
  }
  return Decide(now);
}

// Pre: what is pending is the start of something, outside a paste.
std::optional<InputEvent> InputStream::Decide(Time now) {
  bool decided = false;
  switch (wait_) {
    case Wait::None:
      wait_ = Wait::AtOnce;
      at_once_ = now;
      return std::nullopt;
    case Wait::AtOnce:
      // Nothing followed at once.
      if (!round_trip_) {
        wait_ = Wait::Timer;
        return std::nullopt;
      }
      // An answer already owed comes after these bytes as well.
      if (asked_.empty()) {
        query_ += kRoundTripQuery;
        asked_.push_back(now);
      }
      wait_ = Wait::Answer;
      return std::nullopt;
    case Wait::Answer:
      ForgetLostAnswers(now);
      decided = !round_trip_;
      break;
    case Wait::Timer:
      decided = now >= TimerEnd();
      break;
  }
  if (!decided) return std::nullopt;
  return Take(Decode(Rest(), context_, /*ended=*/true));
}

std::string InputStream::TakeQuery() { return std::exchange(query_, {}); }

std::optional<InputStream::Time> InputStream::Deadline() const {
  std::optional<Time> deadline;
  const auto earliest = [&deadline](Time time) {
    if (!deadline || time < *deadline) deadline = time;
  };
  if (context_.in_paste) {
    earliest(last_byte_ + kPasteSilence);
  } else if (wait_ == Wait::AtOnce) {
    earliest(at_once_);
  } else if (wait_ == Wait::Timer) {
    earliest(TimerEnd());
  }
  if (!asked_.empty()) earliest(AnswerBound());
  return deadline;
}

std::size_t InputStream::ReadSize() const {
  return context_.in_paste ? kPasteReadSize : 1;
}

bool InputStream::AnswerDue(Time now) const {
  return !asked_.empty() && now < AnswerBound();
}

}  // namespace terminal
