#include "config/item_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace config {

// Leading is the zero value: a fresh reader starts the first item there.
enum class ItemReader::Phase : unsigned char {
  Leading,       // spaces before the item are skipped
  AfterCr,       // an LF right here still belongs to the CR before it
  AfterQuote,    // tail of a quoted item: spaces, then a comma or a CR
  Quoted,        // after the opening quote, up to the closing one
  UnquotedLead,  // tabs and spaces that the value does not keep
  Unquoted,
  InnerQuoted,  // unquoted, but what was collected began with a quote
  InnerClosed,  // past that inner closing quote: nothing more is kept
  Done,
};

namespace {

constexpr char kEndOfData = '\x1a';

// The bytes that interrupt a run in each phase. Between them, bytes are
// kept (or skipped) in bulk, which is where a long item spends its time.
constexpr std::array<char, 3> kQuotedStops = {'"', '\0', kEndOfData};
constexpr std::array<char, 5> kUnquotedStops = {',', '\r', '\n', '\0',
                                                kEndOfData};
constexpr std::array<char, 6> kInnerQuotedStops = {'"',  ',',  '\r',
                                                   '\n', '\0', kEndOfData};
// NUL needs no stop once nothing is kept: dropping it changes nothing.
constexpr std::array<char, 4> kInnerClosedStops = {',', '\r', '\n', kEndOfData};
constexpr std::array<char, 1> kSpace = {' '};
constexpr std::array<char, 2> kBlanks = {' ', '\t'};

template <std::size_t N>
bool IsOneOf(char byte, const std::array<char, N>& set) {
  return std::find(set.begin(), set.end(), byte) != set.end();
}

// Scanning. A long item spends nearly all its time finding the next byte
// of a small set, so that search goes 32 or 16 bytes a compare: AVX2 where
// the processor has it, else SSE2, which every x86-64 has. Each vector loop
// only passes over 64-byte blocks that hold no such byte; the 16-byte loop
// and the plain one then find the byte itself, and serve other machines.
#if defined(__SSE2__)
// 0xFF in each byte of the 16 at block that is one of wanted, 0 elsewhere.
// The fold spells out every compare, so no loop is left to the optimizer.
template <std::size_t N, std::size_t... kIndex>
__m128i Members(const char* block, const __m128i (&wanted)[N],
                std::index_sequence<kIndex...>) {
  const __m128i bytes =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i member = _mm_setzero_si128();
  ((member = _mm_or_si128(member, _mm_cmpeq_epi8(bytes, wanted[kIndex]))), ...);
  return member;
}

template <bool kWantMember, std::size_t N, std::size_t... kIndex>
const char* SkipBlocksSse2(const char* next, const char* end,
                           const std::array<char, N>& set,
                           std::index_sequence<kIndex...> indexes) {
  const __m128i wanted[N] = {_mm_set1_epi8(set[kIndex])...};
  constexpr int kNoneFound = kWantMember ? 0 : 0xFFFF;
  while (end - next >= 64) {
    const __m128i m0 = Members(next, wanted, indexes);
    const __m128i m1 = Members(next + 16, wanted, indexes);
    const __m128i m2 = Members(next + 32, wanted, indexes);
    const __m128i m3 = Members(next + 48, wanted, indexes);
    const __m128i all =
        kWantMember
            ? _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))
            : _mm_and_si128(_mm_and_si128(m0, m1), _mm_and_si128(m2, m3));
    if (_mm_movemask_epi8(all) != kNoneFound) break;
    next += 64;
  }
  while (end - next >= 16) {
    const int mask =
        _mm_movemask_epi8(Members(next, wanted, indexes)) ^ kNoneFound;
    if (mask != 0) return next + __builtin_ctz(static_cast<unsigned>(mask));
    next += 16;
  }
  return next;
}
#endif

#if defined(__x86_64__)
template <std::size_t N, std::size_t... kIndex>
__attribute__((target("avx2"))) __m256i Members(
    const char* block, const __m256i (&wanted)[N],
    std::index_sequence<kIndex...>) {
  const __m256i bytes =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  __m256i member = _mm256_setzero_si256();
  ((member = _mm256_or_si256(member, _mm256_cmpeq_epi8(bytes, wanted[kIndex]))),
   ...);
  return member;
}

template <bool kWantMember, std::size_t N, std::size_t... kIndex>
__attribute__((target("avx2"))) const char* SkipBlocksAvx2(
    const char* next, const char* end, const std::array<char, N>& set,
    std::index_sequence<kIndex...> indexes) {
  const __m256i wanted[N] = {_mm256_set1_epi8(set[kIndex])...};
  constexpr int kNoneFound = kWantMember ? 0 : -1;
  while (end - next >= 64) {
    const __m256i low = Members(next, wanted, indexes);
    const __m256i high = Members(next + 32, wanted, indexes);
    const __m256i all =
        kWantMember ? _mm256_or_si256(low, high) : _mm256_and_si256(low, high);
    if (_mm256_movemask_epi8(all) != kNoneFound) break;
    next += 64;
  }
  return next;
}

bool HasAvx2() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}
#endif

// The first byte of [begin, end) for which membership in set equals
// kWantMember, or end.
template <bool kWantMember, std::size_t N>
const char* Scan(const char* begin, const char* end,
                 const std::array<char, N>& set) {
  const char* next = begin;
  [[maybe_unused]] constexpr auto kIndexes = std::make_index_sequence<N>{};
#if defined(__x86_64__)
  if (HasAvx2()) next = SkipBlocksAvx2<kWantMember>(next, end, set, kIndexes);
#endif
#if defined(__SSE2__)
  next = SkipBlocksSse2<kWantMember>(next, end, set, kIndexes);
#endif
  while (next != end && IsOneOf(*next, set) != kWantMember) ++next;
  return next;
}

template <std::size_t N>
const char* FindFirstOf(const char* begin, const char* end,
                        const std::array<char, N>& set) {
  return Scan<true>(begin, end, set);
}

template <std::size_t N>
const char* SkipAll(const char* begin, const char* end,
                    const std::array<char, N>& set) {
  return Scan<false>(begin, end, set);
}

}  // namespace

void ItemReader::BeginItem(std::size_t width) {
  width_ = width;
  value_.clear();
  value_.reserve(width);
  phase_ = next_start_;
  after_dropped_lf_ = false;
}

ItemReader::Status ItemReader::Feed(std::string_view data, std::size_t& used) {
  const char* next = data.data();
  const Status status = Run(next, data.data() + data.size());
  used = static_cast<std::size_t>(next - data.data());
  return status;
}

ItemReader::Status ItemReader::Finish() {
  end_of_data_ = true;
  switch (phase_) {
    case Phase::Leading:
    case Phase::AfterCr:
    case Phase::AfterQuote:
      return Status::PastEnd;
    case Phase::Done:
      return Status::Done;
    default:
      return Finished(Phase::Leading);
  }
}

void ItemReader::Keep(const char* begin, const char* end) {
  const std::size_t room = width_ - value_.size();
  value_.append(begin, std::min(room, static_cast<std::size_t>(end - begin)));
}

ItemReader::Status ItemReader::Finished(Phase next_start) {
  value_.resize(width_, ' ');
  phase_ = Phase::Done;
  next_start_ = next_start;
  return Status::Done;
}

bool ItemReader::UnquotedStop(char byte) {
  switch (byte) {
    case ',':
      Finished(Phase::Leading);
      return true;
    case '\r':
      if (after_dropped_lf_) {
        after_dropped_lf_ = false;
        return false;
      }
      Finished(Phase::AfterCr);
      return true;
    case '\n':
      after_dropped_lf_ = true;
      return false;
    case kEndOfData:
      end_of_data_ = true;
      Finished(Phase::Leading);
      return true;
    default:  // NUL, dropped; it also parts an LF from a CR after it
      after_dropped_lf_ = false;
      return false;
  }
}

ItemReader::Status ItemReader::Run(const char*& next, const char* end) {
  if (phase_ != Phase::Done && end_of_data_) return Status::PastEnd;
  for (;;) {
    switch (phase_) {
      case Phase::Leading:
        next = SkipAll(next, end, kSpace);
        if (next == end) return Status::NeedMore;
        if (*next == kEndOfData) {
          ++next;
          end_of_data_ = true;
          return Status::PastEnd;
        }
        if (*next == '"') {
          ++next;
          phase_ = Phase::Quoted;
        } else {
          phase_ = Phase::UnquotedLead;
        }
        break;

      case Phase::AfterCr:
        if (next == end) return Status::NeedMore;
        if (*next == '\n') ++next;
        phase_ = Phase::Leading;
        break;

      case Phase::AfterQuote:
        next = SkipAll(next, end, kSpace);
        if (next == end) return Status::NeedMore;
        if (*next == ',') {
          ++next;
          phase_ = Phase::Leading;
        } else if (*next == '\r') {
          ++next;
          phase_ = Phase::AfterCr;
        } else {
          phase_ = Phase::Leading;
        }
        break;

      case Phase::Quoted: {
        const char* stop = FindFirstOf(next, end, kQuotedStops);
        Keep(next, stop);
        next = stop;
        if (next == end) return Status::NeedMore;
        const char byte = *next++;
        if (byte == '"') return Finished(Phase::AfterQuote);
        if (byte == kEndOfData) {
          end_of_data_ = true;
          return Finished(Phase::Leading);
        }
        break;  // NUL, dropped
      }

      case Phase::UnquotedLead: {
        const char* stop = SkipAll(next, end, kBlanks);
        if (stop != next) after_dropped_lf_ = false;
        next = stop;
        if (next == end) return Status::NeedMore;
        const char byte = *next;
        if (IsOneOf(byte, kUnquotedStops)) {
          ++next;
          if (UnquotedStop(byte)) return Status::Done;
          break;
        }
        // The first byte the value keeps; a quote here is not kept itself.
        after_dropped_lf_ = false;
        if (byte == '"') {
          ++next;
          phase_ = Phase::InnerQuoted;
        } else {
          phase_ = Phase::Unquoted;
        }
        break;
      }

      case Phase::Unquoted:
      case Phase::InnerQuoted:
      case Phase::InnerClosed: {
        // Trailing spaces are never trimmed: once padded to the width they
        // look the same as the spaces that fill the field.
        const char* stop = nullptr;
        if (phase_ == Phase::Unquoted) {
          stop = FindFirstOf(next, end, kUnquotedStops);
          Keep(next, stop);
        } else if (phase_ == Phase::InnerQuoted) {
          stop = FindFirstOf(next, end, kInnerQuotedStops);
          Keep(next, stop);
        } else {
          stop = FindFirstOf(next, end, kInnerClosedStops);
        }
        if (stop != next) after_dropped_lf_ = false;
        next = stop;
        if (next == end) return Status::NeedMore;
        const char byte = *next++;
        if (byte == '"') {  // only InnerQuoted stops at a quote
          after_dropped_lf_ = false;
          phase_ = Phase::InnerClosed;
        } else if (UnquotedStop(byte)) {
          return Status::Done;
        }
        break;
      }

      case Phase::Done:
        return Status::Done;
    }
  }
}

}  // namespace config
