/*
 * Times number formatting, XML escaping and the writing of a whole XML document, each on inputs
 * built before the timed loop so that their construction is not measured.
 */
#include <benchmark/benchmark.h>

#include "base/text.h"
#include "base/xml.h"

namespace {

void BM_FormatNumber(benchmark::State& state) {
  const double values[] = {0.25, 1234.5678, 1e6, 3.141592653589793, -0.000123, 42};
  for (auto _ : state)
    for (double v : values) benchmark::DoNotOptimize(ov::formatNumber(v));
  // The 6 is the length of values and must change with it, or the items per second come out wrong.
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_FormatNumber);

void BM_XmlEscape(benchmark::State& state) {
  const std::string plain(200, 'a');
  const std::string mixed = "Grüße aus Köln & \"Bonn\" <3\nzweite Zeile\t😀 " + std::string(150, 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(ov::xmlEscape(plain));
    benchmark::DoNotOptimize(ov::xmlEscape(mixed));
  }
  // Counts the bytes of both inputs, not characters and not the escaped output.
  state.SetBytesProcessed(state.iterations() * int64_t(plain.size() + mixed.size()));
}
BENCHMARK(BM_XmlEscape);

// A reply of the size a list handler writes: 50 rows of four fields.
void BM_ReplyDocument(benchmark::State& state) {
  ov::XmlElem res("res");
  res.attr("id", "q123").attr("kind", "boards").attr("ok", true);
  // Makes 200 f elements, s0_name to s49_text, whose & and < need escaping in XML.
  for (int r = 0; r < 50; ++r)
    for (const char* col : {"name", "score", "when", "text"})
      res.add("f").attr("name", "s" + std::to_string(r) + "_" + col).text = "value & <text> " + std::to_string(r);
  for (auto _ : state) benchmark::DoNotOptimize(ov::xmlDocument(res));
}
BENCHMARK(BM_ReplyDocument);

}  // namespace

BENCHMARK_MAIN();
