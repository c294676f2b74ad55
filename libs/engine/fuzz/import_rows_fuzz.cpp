// Fuzz target: the text import's row builder over text from files and clients (CSV, TSV, any
// single-byte delimiter, JSON arrays of objects). The first byte picks the delimiter parameter (none,
// or that byte); the rest is the text. Small inputs also run the whole import on a workbook.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/extra_import.h"
#include "tabryn/engine/engine.h"

using namespace tabryn;

namespace {
constexpr size_t kWholeImportBytes = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  nlohmann::json params = nlohmann::json::object();
  if (data[0] >= 0x20 && data[0] < 0x7F && data[0] != '0') params["delimiter"] = std::string(1, char(data[0]));
  auto rows = cmd::extra::import_rows(text, params);
  if (rows && (!rows->rows.is_array() || rows->rows.empty() || rows->cols == 0)) __builtin_trap();
  if (size <= kWholeImportBytes) {
    Engine engine;
    engine.new_workbook();
    params["text"] = std::string(text);
    (void)engine.run_command("data.fromTextCsv", params);
    (void)engine.run_command("edit.undo", nlohmann::json::object());
  }
  return 0;
}
