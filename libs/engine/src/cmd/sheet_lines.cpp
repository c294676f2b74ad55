// Inserting and deleting whole rows and columns: reading the lines from the parameters or the
// selection, the protection and data-loss refusals, and the commit edits that move the cells and let
// the sheet's objects and every reference of the workbook follow.
#include <algorithm>
#include <string>

#include "cmd/sheet_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/ops/sheet_shift.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::sheet {

namespace {

// The key of the axis in the parameters, also used as the key named in parameter errors.
std::string_view axis_key(Axis axis) { return axis == Axis::Rows ? "rows" : "cols"; }

// The range's own start and end on the axis, in the order they were written; nothing here swaps a
// reversed pair, and spans_to_counts is where order is fixed.
std::pair<uint32_t, uint32_t> lines_of(const RangeRef& r, Axis axis) {
  return axis == Axis::Rows ? std::pair{r.start.row, r.end.row} : std::pair{r.start.col, r.end.col};
}

// The text of `rows` (`cols`) when it is a string, else of `range`.
std::optional<std::string> lines_text(const nlohmann::json& params, Axis axis) {
  // A `rows` (`cols`) value that is not a string falls through to `range`; when neither is a
  // string the callers fall back to the selection.
  if (auto t = params::get_str(params, axis_key(axis))) return t;
  return params::get_str(params, "range");
}

// Only a non-negative integer counts as given: a negative count such as -2, or a fractional one,
// is ignored, and the size then comes from the range or selection.
bool count_given(const nlohmann::json& params) {
  const nlohmann::json* c = params::get(params, "count");
  return c && (c->is_number_unsigned() || (c->is_number_integer() && c->get<int64_t>() >= 0));
}

// True when some line first..last of the map has a style whose protection is locked; a line without
// a record counts with style 0.
bool lines_locked(const LineMap& lines, const StyleTable& styles, uint32_t first, uint32_t last) {
  // Lines without a record are many: one of them (with style 0) decides for all.
  const bool default_locked = styles.style(0).protection.locked;
  // Counts the records inside the span, so the total can be compared with the span's length to
  // learn whether some line has no record.
  uint64_t with_records = 0;
  for (auto it = lines.lower_bound(first); it != lines.end() && it->first <= last; ++it) {
    ++with_records;
    if (styles.style(it->second.style.value_or(0)).protection.locked) return true;
  }
  return with_records < uint64_t(last) - first + 1 && default_locked;
}

}  // namespace

CmdError protected_sheet_error() {
  return CmdError::message("The cell or chart you're trying to change is on a protected sheet.");
}

// A clipboard taken from another document is kept, and so is any clipboard when no document is
// active.
void drop_clipboard_of_active_document(Engine& engine) {
  const Document* doc = engine.active_document();
  if (doc && engine.clipboard && engine.clipboard->document_id == doc->id) engine.clipboard.reset();
}

// Lines come from the parameter text when there is one, else from the active document's selection.
std::expected<LineRun, CmdError> line_span_param(const Engine& engine, const nlohmann::json& params, Axis axis) {
  uint32_t first = 0, last = 0;
  if (auto text = lines_text(params, axis)) {
    auto r = RangeRef::parse(*text);
    if (!r) return std::unexpected(CmdError::invalid_params_with(axis_key(axis), "not a range: " + *text));
    std::tie(first, last) = lines_of(*r, axis);
  } else {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    if (!doc->selection.ranges.empty()) {
      // Only the last selected block is used; earlier blocks of a multi-block selection are
      // ignored here.
      std::tie(first, last) = lines_of(doc->selection.ranges.back(), axis);
    } else {
      first = last = axis == Axis::Rows ? doc->selection.active.row : doc->selection.active.col;
    }
  }
  uint32_t count = count_given(params) ? *params::get_u32(params, "count") : last - first + 1;
  if (count == 0) count = 1;
  return LineRun{first, count};
}

// Splits on every comma, so each piece, including an empty one after a trailing comma, goes to
// RangeRef::parse, and the first piece that fails rejects the whole list with `key` named in the
// error.
std::expected<std::vector<std::pair<uint32_t, uint32_t>>, CmdError> parse_line_spans(std::string_view text,
                                                                                     std::string_view key, Axis axis) {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    auto r = RangeRef::parse(piece);
    if (!r) return std::unexpected(CmdError::invalid_params_with(key, "not a range: " + std::string(piece)));
    spans.push_back(lines_of(*r, axis));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return spans;
}

// Example: (7,5),(2,3),(4,4),(10,12) become (5,7), then sorted (2,3),(4,4),(5,7),(10,12); touching
// or overlapping spans merge into (2,7) and (10,12), giving {10,3} then {2,6}, highest first so
// that deleting a run leaves the lines of the lower runs where they were.
std::vector<LineRun> spans_to_counts(std::vector<std::pair<uint32_t, uint32_t>> spans) {
  for (auto& [a, b] : spans) {
    if (a > b) std::swap(a, b);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<uint32_t, uint32_t>> merged;
  for (const auto& s : spans) {
    // The end plus one is taken in 64 bits so that a span ending at UINT32_MAX cannot wrap to 0
    // and wrongly refuse to merge.
    if (!merged.empty() && uint64_t(s.first) <= std::min<uint64_t>(uint64_t(merged.back().second) + 1, UINT32_MAX)) {
      merged.back().second = std::max(merged.back().second, s.second);
    } else {
      merged.push_back(s);
    }
  }
  std::vector<LineRun> out;
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    // A span of 0..UINT32_MAX would hold 2^32 lines, one more than a uint32_t holds, so the count
    // is clamped.
    out.push_back({it->first, static_cast<uint32_t>(std::min<uint64_t>(uint64_t(it->second) - it->first + 1, UINT32_MAX))});
  }
  return out;
}

// The sheet is resolved from the parameters, but it is looked up in the active document's
// workbook.
std::expected<void, CmdError> check_lines_editable(const Engine& engine, const nlohmann::json& params, Axis axis,
                                                   uint32_t first, uint32_t count, bool insert) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(*index);
  // A sheet index with no sheet behind it, or a sheet without protection, is allowed here.
  if (!s || !s->protection) return {};
  const SheetProtection& p = *s->protection;
  const bool rows = axis == Axis::Rows;
  // Insertion needs only the sheet's permission flag; the lines' content is not checked.
  if (insert) {
    if (rows ? p.insert_rows : p.insert_columns) return {};
    return std::unexpected(protected_sheet_error());
  }
  // Deletion needs the flag, then no locked line record in the span and no locked cell in its
  // lines.
  if (!(rows ? p.delete_rows : p.delete_columns)) return std::unexpected(protected_sheet_error());
  const uint32_t limit_last = line_limit(axis) - 1;
  // A count of 0 is checked as one line, and the last line is clipped to the final line of the
  // axis, so the 64-bit sum never reaches lines_locked out of range.
  const uint64_t span_last = uint64_t(first) + (count == 0 ? 0 : count - 1);
  const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(span_last, limit_last));
  if (lines_locked(rows ? s->rows : s->cols, doc->book->styles, first, last)) {
    return std::unexpected(protected_sheet_error());
  }
  // The whole lines of the span: every column for rows, every row for columns.
  const RangeRef whole = rows ? RangeRef{{first, 0}, {last, kLastCol}} : RangeRef{{0, first}, {kLastRow, last}};
  for (const CellEntry e : s->cells.iter_range(whole)) {
    // The first locked cell refuses the deletion.
    if (doc->book->styles.style(e.cell.style).protection.locked) return std::unexpected(protected_sheet_error());
  }
  return {};
}

// Cells move first, then the sheet's objects, then the inserted lines may get line records.
void insert_lines_in_sheet(Sheet& s, Axis axis, uint32_t at, uint32_t count, bool copy_line_before) {
  if (axis == Axis::Rows) {
    s.cells.shift_rows_down(at, count);
  } else {
    s.cells.shift_cols_right(at, count);
  }
  shift_objects_for_lines(s, axis, at, count, true);
  LineMap& lines = axis == Axis::Rows ? s.rows : s.cols;
  if (copy_line_before && at > 0) {
    if (auto before = lines.find(at - 1); before != lines.end()) {
      LineInfo copy;
      // Only size, style and custom are copied; any other field of LineInfo keeps its default.
      copy.size = before->second.size;
      copy.style = before->second.style;
      copy.custom = before->second.custom;
      // Clipped to the axis limit so that each n fits in uint32_t, and no record is written past
      // the last line.
      const uint64_t end = std::min<uint64_t>(uint64_t(at) + count, line_limit(axis));
      for (uint64_t n = at; n < end; ++n) lines.insert_or_assign(static_cast<uint32_t>(n), copy);
    }
  }
}

void delete_lines_in_sheet(Sheet& s, Axis axis, uint32_t at, uint32_t count) {
  // The cells of the deleted lines go with the gap; their pictures go when the keyed maps follow.
  if (axis == Axis::Rows) {
    // Columns are deleted in every row from 0 to kLastRow, which is the whole sheet.
    s.cells.delete_rows(at, count);
  } else {
    s.cells.delete_cols_in_rows(0, kLastRow, at, count);
  }
  shift_objects_for_lines(s, axis, at, count, false);
}

std::expected<void, CmdError> insert_lines_edit(EditTx& tx, size_t sheet_index, Axis axis, uint32_t at, uint32_t count,
                                                bool copy_line_before) {
  auto sm = tx.sheet_mut(sheet_index);
  if (!sm) return std::unexpected(std::move(sm.error()));
  // The name is copied before the sheet changes, because the workbook's references are matched by
  // sheet name.
  const std::string name = (*sm)->name;
  insert_lines_in_sheet(**sm, axis, at, count, copy_line_before);
  // Every reference text of the workbook that points into this sheet moves with the inserted
  // lines.
  shift_workbook_refs(tx.book, name, StructuralEdit::Insert{at, count, axis});
  // The run function has checked the sheet's line permissions; moved locked cells are not edits.
  tx.structural = true;
  tx.skip_protection = true;
  return {};
}

// Expects runs highest first, as spans_to_counts gives them, so each deletion leaves the later,
// lower runs at their original lines; the sheet is fetched again on each pass.
std::expected<void, CmdError> delete_lines_edit(EditTx& tx, size_t sheet_index, Axis axis,
                                                const std::vector<LineRun>& runs) {
  for (const LineRun& run : runs) {
    auto sm = tx.sheet_mut(sheet_index);
    if (!sm) return std::unexpected(std::move(sm.error()));
    // Runs that begin past the end or are empty are skipped, which covers the one-line span
    // delete_lines makes for a first line past the end.
    if (run.first >= line_limit(axis) || run.count == 0) continue;
    // Clips the run to the sheet: a run at limit-2 with count 5 deletes 2 lines.
    const uint32_t count = std::min(run.count, line_limit(axis) - run.first);
    const std::string name = (*sm)->name;
    delete_lines_in_sheet(**sm, axis, run.first, count);
    shift_workbook_refs(tx.book, name, StructuralEdit::Delete{run.first, count, axis});
  }
  // Marked structural and unprotected even when every run was skipped.
  tx.structural = true;
  tx.skip_protection = true;
  return {};
}

Reply insert_lines(Engine& engine, const nlohmann::json& params, Axis axis) {
  auto run = line_span_param(engine, params, axis);
  if (!run) return std::unexpected(std::move(run.error()));
  const uint32_t limit = line_limit(axis);
  // Summed in 64 bits; inserting 2 lines at limit-1 is refused, while 1 line there is allowed.
  if (uint64_t(run->first) + run->count > limit) {
    return std::unexpected(CmdError::invalid_params(axis == Axis::Rows ? "home.insertRows" : "home.insertColumns",
                                                    "the inserted lines would extend past the end of the worksheet"));
  }
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (const Sheet* s = doc->book->sheet(*index)) {
    // The permission is checked only when the sheet exists; the edit's own sheet_mut reports a
    // missing one.
    if (s->protection && !(axis == Axis::Rows ? s->protection->insert_rows : s->protection->insert_columns)) {
      return std::unexpected(protected_sheet_error());
    }
    if (auto used = s->used_range()) {
      const uint32_t last = axis == Axis::Rows ? used->end.row : used->end.col;
      if (last >= run->first && uint64_t(last) + run->count >= limit) {
        return std::unexpected(CmdError::message(
            "To prevent possible loss of data, Tabryn cannot shift nonblank cells off of the worksheet."));
      }
    }
  }
  // Inserted lines always take the record of the line before them.
  auto done = engine.commit([&](EditTx& tx) { return insert_lines_edit(tx, *index, axis, run->first, run->count, true); });
  if (!done) return std::unexpected(std::move(done.error()));
  // Reached only after a successful commit.
  drop_clipboard_of_active_document(engine);
  return nlohmann::json(nullptr);
}

Reply delete_lines(Engine& engine, const nlohmann::json& params, Axis axis) {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  const uint32_t limit = line_limit(axis);
  // A given `count` wins over any range list and yields a single span, clipped to the sheet.
  if (count_given(params)) {
    auto run = line_span_param(engine, params, axis);
    if (!run) return std::unexpected(std::move(run.error()));
    const uint32_t first = run->first;
    // A first line past the end keeps a one-line span, which the edit later skips.
    const uint32_t n = first >= limit ? 1 : std::min(run->count, limit - first);
    spans.emplace_back(first, static_cast<uint32_t>(uint64_t(first) + n - 1));
  } else if (auto text = lines_text(params, axis)) {
    auto parsed = parse_line_spans(*text, axis_key(axis), axis);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    spans = std::move(*parsed);
  } else {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    // Every selected block is used, unlike insertion, which takes only the last; an empty
    // selection gives no runs, and the commit then deletes nothing.
    for (const RangeRef& r : doc->selection.ranges) spans.push_back(lines_of(r, axis));
  }
  const std::vector<LineRun> runs = spans_to_counts(std::move(spans));
  for (const LineRun& r : runs) {
    // Every run is checked before anything is committed, so one refusal leaves the sheet
    // unchanged.
    if (auto ok = check_lines_editable(engine, params, axis, r.first, r.count, false); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  auto done = engine.commit([&](EditTx& tx) { return delete_lines_edit(tx, *index, axis, runs); });
  if (!done) return std::unexpected(std::move(done.error()));
  drop_clipboard_of_active_document(engine);
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::sheet
