// The reading core alone, fed from memory in the loader's read size, for the
// shapes of file whose cost differs: one long line, many short lines, and a
// quoted item that holds commas and line ends. A plain memchr over the long
// line is the reference for a scan of memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "config/item_stream.h"

namespace {

constexpr std::size_t kReadSize = 128 * 1024;  // what the loader reads at once
constexpr std::size_t kInputSize = 1 << 20;
constexpr std::size_t kWidth = 30;  // the widest field
constexpr std::string_view kShortLine = "John Smith\r\n";

// Reads items of kWidth until the data ends, handing the reader one read's
// worth at a time as the loader does. Returns how many items were read.
std::size_t ReadAllItems(std::string_view input) {
  std::size_t next_read = 0;
  config::ItemStream stream([&]() -> std::optional<std::string_view> {
    if (next_read >= input.size()) return std::nullopt;
    const std::string_view chunk = input.substr(next_read, kReadSize);
    next_read += chunk.size();
    return chunk;
  });
  std::size_t items = 0;
  while (stream.Next(kWidth)) {
    benchmark::DoNotOptimize(stream.value().data());
    ++items;
  }
  return items;
}

std::string Repeated(std::string_view unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() + unit.size() <= size) text += unit;
  text.append(unit.substr(0, size - text.size()));
  return text;
}

std::string LongLine() {
  return Repeated("John Smith ", kInputSize - 2) + "\r\n";
}

std::string ShortLines() {
  const std::size_t lines = kInputSize / kShortLine.size();
  return Repeated(kShortLine, lines * kShortLine.size());
}

// Commas and CR LF pairs inside the quotes are part of the value.
std::string QuotedItem() {
  std::string item(1, '"');
  item += Repeated("Smith, John\r\nSysop, ", kInputSize - 4);
  item += "\"\r\n";
  return item;
}

void RunReader(benchmark::State& state, const std::string& input,
               std::size_t expected_items) {
  for (auto _ : state) {
    const std::size_t items = ReadAllItems(input);
    if (items != expected_items) {
      state.SkipWithError("wrong number of items");
      break;
    }
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
  state.counters["items"] = static_cast<double>(expected_items);
}

void BM_LongLine(benchmark::State& state) { RunReader(state, LongLine(), 1); }

void BM_ShortLines(benchmark::State& state) {
  RunReader(state, ShortLines(), kInputSize / kShortLine.size());
}

void BM_QuotedItem(benchmark::State& state) {
  RunReader(state, QuotedItem(), 1);
}

void BM_MemchrLongLine(benchmark::State& state) {
  const std::string input = LongLine();
  for (auto _ : state) {
    const void* found = std::memchr(input.data(), '\r', input.size());
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

BENCHMARK(BM_LongLine);
BENCHMARK(BM_ShortLines);
BENCHMARK(BM_QuotedItem);
BENCHMARK(BM_MemchrLongLine);

}  // namespace

BENCHMARK_MAIN();
