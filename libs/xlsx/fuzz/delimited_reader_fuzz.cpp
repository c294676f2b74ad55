// libFuzzer target: the delimited-text reader. The first byte picks the options (separator, quote,
// typed-value recognition, date system); the rest is the file's bytes. Whatever the bytes, the
// decoded text is valid UTF-8 and reading fails only for a separator equal to the quote.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/delimited.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr uint8_t kSeparators[] = {0, ',', ';', '\t', '|', '"', 0xA7, 'a'};
  constexpr uint8_t kQuotes[] = {0, '"', '\'', 0xB4};
  csv::CsvOptions options;
  options.delimiter = kSeparators[pick & 7];
  options.quote = kQuotes[(pick >> 3) & 3];
  options.convert_values = (pick & 0x20) == 0;
  options.date_system = (pick & 0x40) ? 1 : 0;
  if (!core::utf8_valid(csv::decode_text(bytes))) __builtin_trap();
  ImportWarnings warnings;
  auto wb = csv::read_delimited(bytes, options, warnings);
  const uint8_t quote = options.quote == 0 ? '"' : options.quote;
  if (!wb && options.delimiter != quote) __builtin_trap();
  if (wb && wb->sheets.size() != 1) __builtin_trap();
  return 0;
}
