// libFuzzer target: the streaming JSON workbook reader. Whatever it accepts must write back and read again
// to the same document text (the writer's output is the reader's own format).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/jsonfmt/workbook_json.h"
#include "tabryn/model/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  auto wb = json::read_workbook_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!wb) return 0;
  const std::string text = json::write_workbook_json(*wb);
  auto again = json::read_workbook_json(text);
  if (!again) __builtin_trap();
  if (json::write_workbook_json(*again) != text) __builtin_trap();
  return 0;
}
