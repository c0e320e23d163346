// The JSON reader and writers on a generated ~1 MiB document shaped like the application's data
// (profile records with Chinese notes, URLs, nested settings, usage numbers), side by side with
// nlohmann-json parsing and dumping the same text in the same run.
//
// The reader's goal: no slower than 1.5 times nlohmann's parse of the same text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace {

using velquor::json::read;
using velquor::json::to_compact;
using velquor::json::to_pretty;

// A small deterministic generator, so every run measures the same text.
struct Lcg {
  // Fixed seed, so every run generates the same text and timings compare across runs.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps only the top 31 bits of the 64-bit state, so the value always fits in 32 bits.
    return static_cast<std::uint32_t>(state >> 33);
  }
  // Gives a value in [0, n) by modulo; n must be above zero.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Sixteen entries, matching the below(16) in word(); adding or removing one means changing that
// count too.
const char* const kWords[] = {"alpha", "bravo", "codex", "claude", "opencode", "harness", "workbuddy", "desktop",
                              "model", "provider", "profile", "gateway", "region", "primary", "backup", "staging"};
// Each entry is a complete UTF-8 sequence, so any concatenation of them stays valid UTF-8; five
// entries, matching the below(5) at the note.
const char* const kChinese[] = {"\xE4\xB8\xAD\xE6\x96\x87",                          // 中文
                                "\xE9\x85\x8D\xE7\xBD\xAE",                          // 配置
                                "\xE8\xAF\xB7\xE6\xB1\x82\xE6\x97\xA0\xE6\x95\x88",  // 请求无效
                                "\xE4\xBD\x99\xE9\xA2\x9D",                          // 余额
                                "\xE5\xA4\x87\xE4\xBB\xBD"};                         // 备份

std::string word(Lcg& g) { return kWords[g.below(16)]; }

// Writes no comma; the caller adds it after the value. The key is not escaped, so keys must hold
// no quotes or backslashes. Indent 3, for example, gives six spaces.
void add_key(std::string& out, const char* key, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
  out += '"';
  out += key;
  out += "\": ";
}

std::string hex(Lcg& g, int digits) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < digits; ++i) s += kHex[g.below(16)];
  return s;
}

// Pretty-printed, members in a natural (unsorted) order as configuration files have them.
std::string generate_document(std::size_t target_bytes) {
  Lcg g;
  std::string out = "{";
  add_key(out, "version", 1);
  out += "3,";
  add_key(out, "profiles", 1);
  out += "[";
  bool first = true;
  int n = 0;
  while (out.size() < target_bytes) {
    if (!first) out += ',';
    first = false;
    out += "\n    {";
    add_key(out, "id", 3);
    // Five hex groups of 8, 4, 4, 4 and 12 digits, a UUID-shaped id.
    out += '"' + hex(g, 8) + '-' + hex(g, 4) + '-' + hex(g, 4) + '-' + hex(g, 4) + '-' + hex(g, 12) + "\",";
    add_key(out, "name", 3);
    out += '"' + word(g) + ' ' + word(g) + ' ' + std::to_string(n) + "\",";
    add_key(out, "agent", 3);
    out += '"' + word(g) + "\",";
    add_key(out, "baseUrl", 3);
    out += "\"https://api." + word(g) + ".example.com/v1/" + word(g) + "\",";
    add_key(out, "note", 3);
    out += '"';
    for (int i = 0, k = 1 + static_cast<int>(g.below(4)); i < k; ++i) out += kChinese[g.below(5)];
    // About one note in four ends with JSON escapes (an escaped quote and \n), so the readers are
    // measured on escape handling too.
    out += g.below(4) == 0 ? " \\\"quoted\\\"\\n" : " ok";
    out += "\",";
    add_key(out, "enabled", 3);
    out += g.below(2) ? "true," : "false,";
    add_key(out, "createdAt", 3);
    // A 13-digit integer plus up to 2^31 - 1, so createdAt needs more than 32 bits.
    out += std::to_string(1700000000000ull + g.next()) + ",";
    add_key(out, "ratio", 3);
    // A draw of 7 gives 0.7 and 42 gives 0.42: always a decimal between 0 and 1.
    out += "0." + std::to_string(g.below(1000)) + ",";
    add_key(out, "tags", 3);
    out += "[";
    // Zero to three tags; only tags after the first are preceded by a comma.
    for (int i = 0, k = static_cast<int>(g.below(4)); i < k; ++i) out += (i ? ", \"" : "\"") + word(g) + '"';
    out += "],";
    add_key(out, "env", 3);
    out += "{";
    for (int i = 0, k = 1 + static_cast<int>(g.below(4)); i < k; ++i) {
      if (i) out += ',';
      const std::string key = "VAR_" + word(g) + "_" + std::to_string(i);
      add_key(out, key.c_str(), 4);
      out += '"' + hex(g, 24) + '"';
    }
    // Six spaces close the object at the same depth as its indent-3 key.
    out += "\n      },";
    add_key(out, "usage", 3);
    out += "{";
    add_key(out, "inputTokens", 4);
    out += std::to_string(g.next()) + ",";
    add_key(out, "outputTokens", 4);
    out += std::to_string(g.below(100000)) + ",";
    add_key(out, "cost", 4);
    out += std::to_string(g.below(10000)) + "." + std::to_string(g.below(100)) + ",";
    add_key(out, "lastError", 4);
    // About two in three lastError values are null.
    out += g.below(3) ? "null" : "\"timeout\"";
    out += "\n      },";
    add_key(out, "history", 3);
    out += "[";
    for (int i = 0, k = static_cast<int>(g.below(4)); i < k; ++i) {
      out += i ? ", " : "";
      out += "{\"at\": " + std::to_string(1700000000 + g.below(100000000)) + ", \"ok\": " +
             (g.below(2) ? "true" : "false") + ", \"ms\": " + std::to_string(g.below(5000)) + "}";
    }
    out += "]\n    }";
    ++n;
  }
  out += "\n  ],";
  add_key(out, "settings", 1);
  out += "{\"theme\": \"dark\", \"language\": \"zh-CN\", \"autoUpdate\": true}\n}";
  return out;
}

const std::string& pretty_text() {
  // 1 << 20 is 1 MiB. The function-local static builds the text once, on first use.
  static const std::string text = generate_document(1 << 20);
  return text;
}

const std::string& compact_text() {
  // nlohmann's dump of the pretty text: the same values with no whitespace, so the two captures
  // differ only in layout.
  static const std::string text = nlohmann::json::parse(pretty_text()).dump();
  return text;
}

void check_inputs() {
  // The static flag makes the check run once per process, whichever benchmark calls first.
  static bool checked = false;
  if (checked) return;
  checked = true;
  for (const std::string* text : {&pretty_text(), &compact_text()}) {
    auto value = read(*text);
    // Reads with velquor, writes compact, and re-parses with nlohmann. It must equal nlohmann's
    // own parse of the text, or the timings would compare different work.
    if (!value || nlohmann::json::parse(to_compact(*value)) != nlohmann::json::parse(*text)) {
      std::fprintf(stderr, "json_bench: the generated document does not read back as nlohmann reads it\n");
      std::abort();
    }
  }
}

void BM_velquor_read(benchmark::State& state, const std::string& (*text)()) {
  // The check runs before the timed loop, so its cost stays out of the measurement.
  check_inputs();
  const std::string& input = text();
  for (auto _ : state) {
    auto value = read(input);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_nlohmann_parse(benchmark::State& state, const std::string& (*text)()) {
  const std::string& input = text();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(input);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_velquor_write(benchmark::State& state, bool pretty) {
  check_inputs();
  // Dereferenced without a test: check_inputs has already aborted if this text fails to read.
  const auto value = *read(pretty_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = pretty ? to_pretty(value) : to_compact(value);
    // Every iteration writes the same value, so the last size holds for all of them. With zero
    // iterations it stays 0.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_nlohmann_dump(benchmark::State& state, bool pretty) {
  const auto value = nlohmann::json::parse(pretty_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Indent 2, matching the two-space layout of the generated text.
    std::string out = pretty ? value.dump(2) : value.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Each velquor run is registered right before its nlohmann counterpart, so the report shows the
// pairs side by side.
BENCHMARK_CAPTURE(BM_velquor_read, pretty_1MiB, pretty_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_nlohmann_parse, pretty_1MiB, pretty_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_velquor_read, compact, compact_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_nlohmann_parse, compact, compact_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_velquor_write, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_nlohmann_dump, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_velquor_write, pretty, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_nlohmann_dump, pretty, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
