// Runs every worksheet-function case file as a formula in a workbook cell, under three set-ups: a full
// recalculation of a fresh workbook (full), the same after a trip through the JSON file text (json), and an
// incremental recalculation after entering the formula with "cell.set" into a workbook that already holds
// its data (entry). A case line marks the set-ups whose answer is known to differ (see case_file.h).
// An argument read from a reference (@) is written into cells away from the formula and referenced.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "case_file.h"
#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/engine/document.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/workbook_json.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using functions::testing::CaseLine;
using functions::testing::case_holds;
using functions::testing::show;

// Referenced data goes from this column on, one block under another, clear of any spill of the formula.
constexpr uint32_t kDataCol = 100;

// Whether the call holds an array literal with an empty element ({1,;2,3}): the literal syntax allows it,
// formula array constants do not.
bool has_empty_array_element(std::string_view call) {
  bool quoted = false;
  int braces = 0;
  char prev = 0;
  for (const char c : call) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ' ') continue;
    if (braces > 0 && (c == ',' || c == ';' || c == '}') && (prev == '{' || prev == ',' || prev == ';')) return true;
    if (c == '{') ++braces;
    if (c == '}') --braces;
    prev = c;
  }
  return false;
}

// The literal syntax's \u{hex} escapes in quoted texts written as the characters themselves.
std::string decode_escapes(std::string_view text) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted && text.substr(i).starts_with("\\u{")) {
      const size_t close = text.find('}', i);
      const uint32_t cp = static_cast<uint32_t>(std::stoul(std::string(text.substr(i + 3, close - i - 3)), nullptr, 16));
      if (cp == '"') {
        out += "\"\"";
      } else if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
      i = close;
      continue;
    }
    out += c;
  }
  return out;
}

// The arguments of NAME(arg, ...) split at top-level commas (quotes and braces respected).
std::vector<std::string_view> split_args(std::string_view call, std::string_view& name) {
  std::vector<std::string_view> args;
  const size_t open = call.find('(');
  name = call.substr(0, open);
  const std::string_view inner = call.substr(open + 1, call.size() - open - 2);
  int depth = 0;
  bool quoted = false;
  size_t from = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '{' || c == '(') ++depth;
    if (c == '}' || c == ')') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(inner.substr(from, i - from));
      from = i + 1;
    }
  }
  if (!inner.empty() || !args.empty()) args.push_back(inner.substr(from));
  return args;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The case as a formula over `sheet`: each @ argument's values written from kDataCol down and replaced
// by a reference to them. Nothing when an argument cannot be read.
std::optional<std::string> to_formula(const CaseLine& c, Sheet& sheet) {
  std::string_view name;
  const auto args = split_args(c.call_text, name);
  std::string out = "=" + std::string(name) + "(";
  uint32_t next_row = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    const std::string_view a = trim(args[i]);
    if (!a.starts_with('@')) {
      out += decode_escapes(a);
      continue;
    }
    Value v;
    if (a.size() > 1) {
      std::string error;
      auto lit = functions::testing::parse_literal(a.substr(1), error);
      if (!lit) return std::nullopt;
      v = std::move(*lit);
    }
    const CellRef top{next_row, kDataCol};
    if (v.is_array()) {
      const Array& arr = v.as_array();
      for (size_t r = 0; r < arr.rows; ++r) {
        for (size_t k = 0; k < arr.cols; ++k) {
          const Value& x = arr.data[r * arr.cols + k];
          if (!x.is_empty()) sheet.set_cell(next_row + r, kDataCol + k, Cell(x));
        }
      }
      const CellRef bottom{static_cast<uint32_t>(next_row + arr.rows - 1), static_cast<uint32_t>(kDataCol + arr.cols - 1)};
      out += RangeRef{top, bottom}.fmt_a1();
      next_row += arr.rows + 1;
    } else {
      if (!v.is_empty()) sheet.set_cell(next_row, kDataCol, Cell(v));
      out += top.fmt_a1();
      next_row += 2;
    }
  }
  return out + ")";
}

// The formula's answer at A1: the spilled block as an array, or the cell's value.
Value answer(const Sheet& s) {
  const auto spill = s.spill_ranges.find(CellRef{0, 0});
  if (spill == s.spill_ranges.end()) return s.cell_value(0, 0);
  const RangeRef r = spill->second;
  Array a;
  a.rows = r.end.row - r.start.row + 1;
  a.cols = r.end.col - r.start.col + 1;
  for (uint32_t row = r.start.row; row <= r.end.row; ++row) {
    for (uint32_t col = r.start.col; col <= r.end.col; ++col) a.data.push_back(s.cell_value(row, col));
  }
  return Value::from_array(std::move(a));
}

// A 1 x 1 array expected from a call is a single value in a cell.
bool holds(const CaseLine& c, const Value& got) {
  if (case_holds(c, got)) return true;
  if (c.want.is_array() && !got.is_array()) {
    const Array& w = c.want.as_array();
    if (w.rows == 1 && w.cols == 1) {
      CaseLine one = c;
      one.want = w.data[0];
      return case_holds(one, got);
    }
  }
  return false;
}

struct Tally {
  int run = 0;
  int excluded = 0;         // a random stream or an empty array element: no formula form
  int clock_only_full = 0;  // run in the full and json set-ups only
  int marked = 0;           // run with a !formula mark
};

// One set-up's outcome: an unmarked set-up must hold; a marked one must still differ, so a mark that
// no longer applies fails until it is removed from the case line.
void judge(const CaseLine& c, std::string_view setup, bool held, const std::string& detail) {
  if (!functions::testing::differs_in(c, setup)) {
    if (!held) ADD_FAILURE() << setup << ": " << detail;
  } else if (held) {
    ADD_FAILURE() << setup << ": now holds; take it off the case's !formula mark (" << c.differs_why << ")";
  }
}

void run_file(const std::string& stem, Tally& tally) {
  const auto dir = functions::testing::cases_dir(std::filesystem::path(TABRYN_TEST_DATA) / ".." / ".." /
                                                 "functions" / "tests");
  std::vector<std::string> faults;
  const auto cases = functions::testing::read_case_file(dir / (stem + ".cases"), faults);
  for (const auto& f : faults) ADD_FAILURE() << f;
  for (const CaseLine& c : cases) {
    SCOPED_TRACE(c.where + ": " + c.call_text);
    // A random stream cannot be fixed from outside a workbook, and formula array constants have no empty
    // elements: such cases have no formula form, so a mark on them could never be checked.
    if (c.has_rand || has_empty_array_element(c.call_text)) {
      EXPECT_TRUE(c.differs_in.empty()) << "a case without a formula form carries a !formula mark";
      ++tally.excluded;
      continue;
    }
    if (!c.differs_in.empty()) ++tally.marked;
    Engine e;
    e.new_workbook();
    Workbook base = *e.active_document()->book;
    if (c.use_1904) base.date_system = DateSystem::D1904;
    auto data = std::make_shared<Sheet>(*base.sheets[0]);
    const auto formula = to_formula(c, *data);
    if (!formula) {
      ADD_FAILURE() << "cannot turn into a formula";
      continue;
    }
    base.sheets[0] = data;
    ++tally.run;

    // full recalculation
    Workbook full = base;
    auto with_formula = std::make_shared<Sheet>(*full.sheets[0]);
    with_formula->set_cell(0, 0, Cell(Value(), FormulaRef(Formula::parse(*formula)), 0));
    full.sheets[0] = with_formula;
    calc::CalcState state;
    state.fixed_now = c.clock ? *c.clock : 45000.5;
    calc::recalc_all(state, full);
    const Value a = answer(*full.sheets[0]);
    judge(c, "full", holds(c, a), *formula + " gave " + show(a) + ", expected " + show(c.want));

    // through the JSON file text
    const std::string text = json::write_workbook_json(full);
    auto loaded = json::load_workbook_json(text);
    if (!loaded) {
      ADD_FAILURE() << "JSON: " << loaded.error().text();
    } else {
      calc::CalcState again;
      again.fixed_now = state.fixed_now;
      calc::recalc_all(again, *loaded);
      const Value b = answer(*loaded->sheets[0]);
      judge(c, "json", holds(c, b), *formula + " gave " + show(b) + ", expected " + show(c.want));
    }

    // incremental, entered into a workbook that already exists
    // The document's clock cannot be fixed from outside the engine, so a case with its own clock stops here.
    if (c.clock) {
      EXPECT_FALSE(functions::testing::differs_in(c, "entry")) << "the entry set-up never runs a case with a clock";
      ++tally.clock_only_full;
      continue;
    }
    e.documents.push_back(Document::make(base, std::nullopt, "Cases"));
    e.active = e.documents.size() - 1;
    auto set = e.run_command("cell.set", {{"cell", "A1"}, {"input", *formula}});
    if (!set) {
      judge(c, "entry", false, "cell.set failed: " + set.error().text());
    } else {
      const Value got = answer(*e.active_document()->book->sheets[0]);
      judge(c, "entry", holds(c, got), *formula + " gave " + show(got) + ", expected " + show(c.want));
    }
  }
}

class FormulaSetups : public ::testing::TestWithParam<std::string> {};

TEST_P(FormulaSetups, EveryCaseHoldsAsAFormula) {
  Tally tally;
  run_file(GetParam(), tally);
  EXPECT_GT(tally.run, 0);
  RecordProperty("excluded", tally.excluded);
  if (tally.excluded > 0 || tally.clock_only_full > 0 || tally.marked > 0) {
    std::cout << "[ " << GetParam() << " ] " << tally.run << " run (" << tally.marked << " marked as differing), "
              << tally.excluded << " without a formula form, " << tally.clock_only_full
              << " without the incremental set-up\n";
  }
}

std::vector<std::string> files() {
  return functions::testing::case_files(
      functions::testing::cases_dir(std::filesystem::path(TABRYN_TEST_DATA) / ".." / ".." / "functions" / "tests"));
}

INSTANTIATE_TEST_SUITE_P(CaseFiles, FormulaSetups, ::testing::ValuesIn(files()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tabryn
