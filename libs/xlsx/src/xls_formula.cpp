// Decoding legacy formula tokens. One pass over the tokens with an explicit operand stack, no
// recursion: the byte, stack and depth limits bound both the work here and the later printing of
// the tree. Every operand is read through a bounds-checked reader.
#include "tabryn/xlsx/xls_formula.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "tabryn/formula/expr.h"

namespace tabryn::xls {

namespace {

using Reason = std::unexpected<std::string>;

// Wraps a message as the error half of a std::expected, so every decoding step can return it
// directly as its failure.
Reason fail(const char* why) { return Reason(std::string(why)); }

// Bytes read from the front of a buffer; every read fails with "truncated formula" at the end.
struct Bytes {
  // Shares its reader with read_formula_string, which advances the same position, so string reads
  // and the fixed-width reads below consume one stream in order.
  FormulaTokenReader r;

  // The loop in run calls step only while this is false, which is why step may dereference its
  // first u8 read without checking it.
  bool at_end() const { return r.pos >= r.bytes.size(); }
  // Tests pos against the size first, so the subtraction cannot wrap when pos has run past the
  // end; a request for n bytes succeeds only when at least n remain.
  bool has(size_t n) const { return r.pos <= r.bytes.size() && r.bytes.size() - r.pos >= n; }
  std::optional<uint8_t> u8() {
    if (!has(1)) return std::nullopt;
    return r.bytes[r.pos++];
  }
  std::optional<uint16_t> u16() {
    if (!has(2)) return std::nullopt;
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    const uint16_t v = uint16_t(r.bytes[r.pos] | r.bytes[r.pos + 1] << 8);
    r.pos += 2;
    return v;
  }
  std::optional<uint32_t> u32() {
    auto lo = u16();
    if (!lo) return std::nullopt;
    auto hi = u16();
    if (!hi) return std::nullopt;
    // Built from two little-endian words with the second one high, so the four bytes 01 00 02 00
    // give 0x00020001.
    return uint32_t(*lo) | uint32_t(*hi) << 16;
  }
  std::optional<double> f64() {
    auto lo = u32();
    if (!lo) return std::nullopt;
    auto hi = u32();
    if (!hi) return std::nullopt;
    // Reassembles the eight bytes as one little-endian 64-bit pattern and reinterprets it as an
    // IEEE double; a short buffer fails before any bytes are combined.
    return std::bit_cast<double>(uint64_t(*hi) << 32 | *lo);
  }
  bool skip(size_t n) {
    if (!has(n)) return false;
    r.pos += n;
    return true;
  }
};

// One operand on the decoder's stack: the subtree built so far and its height, with a leaf at 1,
// which push checks against kMaxFormulaDepth.
struct Entry {
  Expr expr;
  // A binary node over two leaves gets 1 + max(1, 1) = 2, so this is the height of the longest
  // chain of nested nodes, not a count of nodes.
  uint32_t depth = 1;
};

// Maps the error byte used by error tokens and array constants; any other byte yields nullopt, and
// both callers turn that into "unknown error constant".
std::optional<CellError> error_constant(uint8_t b) {
  switch (b) {
    case 0x00: return CellError::Null;
    case 0x07: return CellError::Div0;
    case 0x0F: return CellError::Value;
    case 0x17: return CellError::Ref;
    case 0x1D: return CellError::Name;
    case 0x24: return CellError::Num;
    case 0x2A: return CellError::NA;
    case 0x2B: return CellError::GettingData;
    default: return std::nullopt;
  }
}

// Called by step only for tokens 0x03 to 0x11, so the default arm returns Range for 0x11 alone.
BinaryOp binary_op(uint8_t t) {
  switch (t) {
    case 0x03: return BinaryOp::Add;
    case 0x04: return BinaryOp::Sub;
    case 0x05: return BinaryOp::Mul;
    case 0x06: return BinaryOp::Div;
    case 0x07: return BinaryOp::Pow;
    case 0x08: return BinaryOp::Concat;
    case 0x09: return BinaryOp::Lt;
    case 0x0A: return BinaryOp::Le;
    case 0x0B: return BinaryOp::Eq;
    case 0x0C: return BinaryOp::Ge;
    case 0x0D: return BinaryOp::Gt;
    case 0x0E: return BinaryOp::Ne;
    case 0x0F: return BinaryOp::Intersect;
    case 0x10: return BinaryOp::Union;
    default: return BinaryOp::Range;
  }
}

// Zero-based last row and column of the legacy grid, used to recognise areas that span a whole
// column or a whole row.
constexpr uint32_t kLastBiffRow = 65535;
constexpr uint32_t kLastBiffCol = 255;

// One corner: the stored row and column word, moved by the base when relative and `relative_to_base`.
CellAddr corner(uint16_t row, uint16_t col_word, bool relative_to_base, uint32_t base_row, uint32_t base_col) {
  CellAddr a;
  // The column word packs the column in its low 8 bits and two relative flags in its top bits; for
  // example 0xC002 is column 2 with both row and column relative.
  const bool col_rel = (col_word & 0x4000) != 0;
  const bool row_rel = (col_word & 0x8000) != 0;
  a.row = row;
  a.col = col_word & 0xFF;
  // When relative_to_base holds, a relative stored value is added to the base with 16-bit
  // wraparound, so an offset of 0xFFFF acts as -1: base row 10 gives (10 + 65535) & 0xFFFF = 9.
  if (relative_to_base && row_rel) a.row = (base_row + row) & 0xFFFF;
  // Columns wrap at 8 bits in the same way: base column 2 with stored 0xFF gives (2 + 255) & 0xFF
  // = 1.
  if (relative_to_base && col_rel) a.col = (base_col + a.col) & 0xFF;
  // The absolute markers come from the flags even when no base is applied, so a reference that is
  // not shifted still prints with or without its dollar signs.
  a.row_abs = !row_rel;
  a.col_abs = !col_rel;
  return a;
}

Reference area_reference(CellAddr a, CellAddr b, SheetQualifier q) {
  // An area from row 0 to row 65535 becomes a column range, so A1:C65536 prints as A:C; an area
  // covering the whole grid matches this test first and also becomes columns.
  if (a.row == 0 && b.row == kLastBiffRow) return Reference::cols(a.col, b.col, a.col_abs, b.col_abs, std::move(q));
  // Likewise an area from column 0 to column 255 becomes a row range such as 3:5.
  if (a.col == 0 && b.col == kLastBiffCol) return Reference::rows(a.row, b.row, a.row_abs, b.row_abs, std::move(q));
  return Reference::area(a, b, std::move(q));
}

// Only s is folded to lower case, so the prefix must be given in lower case for a match.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

class Decoder {
 public:
  Decoder(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t base_row, uint32_t base_col,
          bool name_context, const FormulaContext& ctx)
      : t_{{tokens, 0}}, x_{{extra, 0}}, base_row_(base_row), base_col_(base_col), names_(name_context), ctx_(ctx) {}

  // Decodes the token bytes in one forward pass; it succeeds only when exactly one operand
  // remains, and that operand is the whole formula tree.
  std::expected<Expr, std::string> run() {
    // Rejects oversized input before any token is read, which bounds the number of steps.
    if (t_.r.bytes.size() > kMaxFormulaBytes) return fail("formula too long");
    while (!t_.at_end()) {
      if (auto s = step(); !s) return std::unexpected(std::move(s.error()));
      // Checked after every token, so the stack can exceed kMaxFormulaStack by at most what one
      // step pushes before decoding stops.
      if (stack_.size() > kMaxFormulaStack) return fail("formula too complex");
    }
    if (stack_.empty()) return fail("malformed formula (operand missing)");
    if (stack_.size() > 1) return fail("malformed formula (unused operands)");
    return std::move(stack_.back().expr);
  }

 private:
  // Every operand enters the stack through here, so kMaxFormulaDepth bounds the height of any tree
  // that run can return.
  std::expected<void, std::string> push(Expr e, uint32_t depth = 1) {
    if (depth > kMaxFormulaDepth) return fail("formula nested too deeply");
    stack_.push_back({std::move(e), depth});
    return {};
  }

  // Reads one token id, applies its effect on the stack, and leaves the reader at the start of the
  // next token; any failure ends the whole decode.
  std::expected<void, std::string> step() {
    uint8_t t = *t_.u8();
    // Ids with either class bit (0x20 or 0x40) set keep their low five bits and are folded into
    // 0x20 to 0x3F, so 0x44 and 0x64 both decode as 0x24 and 0x5A as 0x3A; ids 0x00 to 0x1F are
    // left unchanged.
    if ((t & 0x60) != 0) t = uint8_t((t & 0x1F) | 0x20);
    const auto truncated = [] { return fail("truncated formula"); };
    switch (t) {
      case 0x01: return fail("nested shared or array formula reference");
      case 0x02: return fail("what-if data tables");
      case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
      case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: {
        // Operands are in postfix order, so the right operand is on top and is popped before the
        // left one.
        if (stack_.size() < 2) return fail("malformed formula (operand missing)");
        Entry right = std::move(stack_.back());
        stack_.pop_back();
        Entry left = std::move(stack_.back());
        stack_.pop_back();
        return push(Expr::binary(binary_op(t), std::move(left.expr), std::move(right.expr)),
                    1 + std::max(left.depth, right.depth));
      }
      case 0x12: case 0x13: case 0x14: case 0x15: {
        if (stack_.empty()) return fail("malformed formula (operand missing)");
        Entry x = std::move(stack_.back());
        stack_.pop_back();
        // 0x15 keeps explicit parentheses as their own node; the other three wrap the operand in
        // unary plus, negation or percent.
        Expr e = t == 0x15   ? Expr::paren(std::move(x.expr))
                 : t == 0x12 ? Expr::unary(UnaryOp::Plus, std::move(x.expr))
                 : t == 0x13 ? Expr::unary(UnaryOp::Neg, std::move(x.expr))
                             : Expr::unary(UnaryOp::Percent, std::move(x.expr));
        return push(std::move(e), 1 + x.depth);
      }
      // A placeholder for an omitted argument, for example the empty second slot in a call written
      // with two commas in a row.
      case 0x16: return push(Expr::missing());
      case 0x17: {
        auto n = t_.u8();
        auto opt = t_.u8();
        if (!n || !opt) return truncated();
        // Length is a character count and the option bit selects two-byte characters; the string
        // reader advances the same position this token stream uses.
        auto s = read_formula_string(t_.r, *n, (*opt & 1) != 0);
        if (!s) return std::unexpected(std::move(s.error()));
        return push(Expr::text(*s));
      }
      case 0x18: return fail("natural-language formulas");
      case 0x19: return attribute();
      case 0x1C: {
        auto b = t_.u8();
        if (!b) return truncated();
        auto e = error_constant(*b);
        if (!e) return fail("unknown error constant");
        return push(Expr::error(*e));
      }
      case 0x1D: {
        auto b = t_.u8();
        if (!b) return truncated();
        return push(Expr::boolean(*b != 0));
      }
      case 0x1E: {
        auto v = t_.u16();
        if (!v) return truncated();
        // The unsigned 16-bit form, so only values 0 to 65535 come through this token.
        return push(Expr::number(*v));
      }
      case 0x1F: {
        auto v = t_.f64();
        if (!v) return truncated();
        // Infinite and NaN bit patterns are refused, since the formula tree holds only finite
        // numbers.
        if (!std::isfinite(*v)) return fail("invalid number constant");
        return push(Expr::number(*v));
      }
      case 0x20: return array_constant();
      case 0x21: {
        auto n = t_.u16();
        if (!n) return truncated();
        const FunctionEntry* f = function_by_number(*n);
        if (!f) return fail("unknown function");
        // Functions with a variable argument count must arrive through 0x22, which carries the
        // count; through 0x21 no argument count is known, so decoding stops.
        if (f->arg_count == kVariableArgs) return fail("unknown function argument count");
        return call(std::string(f->name), f->arg_count);
      }
      case 0x22: {
        auto argc = t_.u8();
        auto n = t_.u16();
        if (!argc || !n) return truncated();
        if (*n & 0x8000) return fail("macro sheet commands");
        // Number 255 marks a call to a named function whose name is the first popped argument; it
        // is handled before the table lookup, and the table has no row for 255.
        if (*n == 255) return user_call(*argc);
        const FunctionEntry* f = function_by_number(*n);
        if (f == nullptr) {
          // Pop first so a short stack reports the missing argument like any call would.
          if (stack_.size() < *argc) return fail("malformed formula (argument missing)");
          return fail("unknown function");
        }
        return call(std::string(f->name), *argc);
      }
      case 0x23: {
        auto index = t_.u32();
        if (!index) return truncated();
        // The index is 1-based into name_texts, so 0, an index beyond the list, or a name with
        // empty text all fail here.
        if (*index == 0 || *index > ctx_.name_texts.size() || ctx_.name_texts[*index - 1].empty()) {
          return fail("reference to a missing defined name");
        }
        // Applies only outside name formulas (names_ false): a name flagged as undecodable makes
        // the cell formula fail. An index past the end of failing_names counts as not flagged.
        if (!names_ && *index - 1 < ctx_.failing_names.size() && ctx_.failing_names[*index - 1]) {
          return fail("defined names Tabryn skipped");
        }
        return push(Expr::name(ctx_.name_texts[*index - 1]));
      }
      case 0x24: case 0x2C: {
        auto row = t_.u16();
        auto col = t_.u16();
        if (!row || !col) return truncated();
        // Only 0x2C shifts relative parts by the base cell; 0x24 keeps the stored row and column
        // as they are.
        return push(Expr::ref(Reference::cell(corner(*row, *col, t == 0x2C, base_row_, base_col_))));
      }
      case 0x25: case 0x2D: {
        auto r1 = t_.u16();
        auto r2 = t_.u16();
        auto c1 = t_.u16();
        auto c2 = t_.u16();
        if (!r1 || !r2 || !c1 || !c2) return truncated();
        const bool rel = t == 0x2D;
        return push(Expr::ref(area_reference(corner(*r1, *c1, rel, base_row_, base_col_),
                                             corner(*r2, *c2, rel, base_row_, base_col_), {})));
      }
      case 0x26: {
        // Skips the six token bytes, then the extra-data list this token owns: a count followed by
        // count eight-byte entries. The stack is left unchanged.
        if (!t_.skip(6)) return truncated();
        auto count = x_.u16();
        if (!count || !x_.skip(size_t(*count) * 8)) return truncated();
        return {};
      }
      // These tokens carry six bytes that are skipped, and the stack is left unchanged.
      case 0x27: case 0x28:
        if (!t_.skip(6)) return truncated();
        return {};
      case 0x29:
        if (!t_.skip(2)) return truncated();
        return {};
      // Reference tokens of this kind decode as a #REF! error value after their operand bytes are
      // skipped.
      case 0x2A:
        if (!t_.skip(4)) return truncated();
        return push(Expr::error(CellError::Ref));
      case 0x2B:
        if (!t_.skip(8)) return truncated();
        return push(Expr::error(CellError::Ref));
      // Delegates to extern_name.
      case 0x39: return extern_name();
      // 0x3A is a single cell and 0x3B an area, both qualified by a sheet through the link table.
      case 0x3A: case 0x3B: return reference_3d(t == 0x3B);
      case 0x3C:
        if (!t_.skip(6)) return truncated();
        return push(Expr::error(CellError::Ref));
      case 0x3D:
        if (!t_.skip(10)) return truncated();
        return push(Expr::error(CellError::Ref));
      default: return fail("unknown formula token");
    }
  }

  // Handles the attribute token. The 0x04 flag carries a jump table of value + 1 two-byte entries,
  // so value 3 skips 8 bytes; the 0x10 flag wraps the top operand in SUM. Other flags are consumed
  // with no change to the stack.
  std::expected<void, std::string> attribute() {
    auto flags = t_.u8();
    auto value = t_.u16();
    if (!flags || !value) return fail("truncated formula");
    if (*flags & 0x04) {
      if (!t_.skip((size_t(*value) + 1) * 2)) return fail("truncated formula");
    }
    if (*flags & 0x10) {
      if (stack_.empty()) return fail("malformed formula (operand missing)");
      Entry x = std::move(stack_.back());
      stack_.pop_back();
      std::vector<Expr> args;
      args.push_back(std::move(x.expr));
      return push(Expr::call("SUM", std::move(args)), 1 + x.depth);
    }
    return {};
  }

  // Moves the top n entries off the stack in push order, so the first argument written comes
  // first; a stack shorter than n fails before anything is removed.
  std::expected<std::vector<Entry>, std::string> pop_args(size_t n) {
    if (stack_.size() < n) return fail("malformed formula (argument missing)");
    std::vector<Entry> args(std::make_move_iterator(stack_.end() - ptrdiff_t(n)), std::make_move_iterator(stack_.end()));
    stack_.resize(stack_.size() - n);
    return args;
  }

  std::expected<void, std::string> push_call(std::string name, std::vector<Entry> args) {
    // Starts at zero so a call with no arguments gets height 1, the same as a leaf.
    uint32_t depth = 0;
    std::vector<Expr> exprs;
    exprs.reserve(args.size());
    for (Entry& a : args) {
      depth = std::max(depth, a.depth);
      exprs.push_back(std::move(a.expr));
    }
    return push(Expr::call(std::move(name), std::move(exprs)), 1 + depth);
  }

  std::expected<void, std::string> call(std::string name, size_t argc) {
    auto args = pop_args(argc);
    if (!args) return std::unexpected(std::move(args.error()));
    return push_call(std::move(name), std::move(*args));
  }

  // The name arrives as the first popped argument and must be a Name node; it is removed from the
  // list and the rest become the call's arguments.
  std::expected<void, std::string> user_call(size_t argc) {
    auto args = pop_args(argc);
    if (!args) return std::unexpected(std::move(args.error()));
    if (args->empty()) return fail("malformed function call");
    if (!args->front().expr.is(ExprKind::Name)) return fail("function call through an expression");
    std::string name = args->front().expr.as_name();
    // Drops a six-character prefix matched in any case, then upper-cases ASCII letters, so
    // "_xlfn.ifs" becomes "IFS".
    if (name.size() >= 6 && (starts_with_ci(name, "_xlfn.") || starts_with_ci(name, "_xlws."))) name.erase(0, 6);
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    args->erase(args->begin());
    return push_call(std::move(name), std::move(*args));
  }

  // The xti word selects a link entry, whose supbook index selects the workbook; only the workbook
  // itself and add-ins are accepted. The name index is 1-based into that book's extern_names.
  std::expected<void, std::string> extern_name() {
    auto xti = t_.u16();
    auto index = t_.u32();
    if (!xti || !index) return fail("truncated formula");
    if (*xti >= ctx_.links.entries.size()) return fail("reference to a missing name link");
    const uint16_t sb = ctx_.links.entries[*xti].supbook;
    if (sb >= ctx_.supbooks.size()) return fail("reference to a missing workbook link");
    const Supbook& book = ctx_.supbooks[sb];
    if (!book.is_self && !book.is_addin) return fail("names in other workbooks (external links)");
    if (*index == 0) return fail("invalid name index");
    if (*index > book.extern_names.size()) return fail("reference to a missing name");
    return push(Expr::name(book.extern_names[*index - 1]));
  }

  // The fields come in the order sheet link, first row, [last row], first column, [last column],
  // the bracketed ones only for areas; corner is called without a base, so the flags only set the
  // absolute markers.
  std::expected<void, std::string> reference_3d(bool area) {
    auto xti = t_.u16();
    if (!xti) return fail("truncated formula");
    std::optional<uint16_t> r1, r2, c1, c2;
    r1 = t_.u16();
    if (area) r2 = t_.u16();
    c1 = t_.u16();
    if (area) c2 = t_.u16();
    if (!r1 || !c1 || (area && (!r2 || !c2))) return fail("truncated formula");
    auto link = resolve_extern_sheet(ctx_.links, *xti);
    if (!link) return std::unexpected(std::move(link.error()));
    SheetQualifier q;
    // A link that resolves to no sheet makes the whole reference #REF!.
    if (std::holds_alternative<ExternNoSheet>(*link)) return push(Expr::error(CellError::Ref));
    if (const auto* one = std::get_if<ExternOneSheet>(&*link)) q = SheetQualifier::single(one->name);
    if (const auto* span = std::get_if<ExternSheetSpan>(&*link)) q = SheetQualifier::span(span->first, span->last);
    const CellAddr a = corner(*r1, *c1, false, 0, 0);
    if (!area) return push(Expr::ref(Reference::cell(a, std::move(q))));
    return push(Expr::ref(area_reference(a, corner(*r2, *c2, false, 0, 0), std::move(q))));
  }

  // Array values do not sit in the token stream but in the extra bytes, in the order their tokens
  // appear; the token itself only has seven bytes that are skipped.
  std::expected<void, std::string> array_constant() {
    if (!t_.skip(7)) return fail("truncated formula");
    auto cols = x_.u8();
    auto rows = x_.u16();
    if (!cols || !rows) return fail("truncated formula");
    // Both dimensions are stored minus one: a stored 2 columns and 0 rows give a 3 by 1 array.
    const size_t nc = size_t(*cols) + 1, nr = size_t(*rows) + 1;
    // The stored fields allow up to 256 x 65536 cells, so this limit of 65536 caps the work before
    // any row is reserved.
    if (nc * nr > 65536) return fail("array constant too large");
    Expr::Rows out;
    out.reserve(nr);
    for (size_t r = 0; r < nr; ++r) {
      std::vector<Expr> row;
      row.reserve(nc);
      for (size_t c = 0; c < nc; ++c) {
        auto type = x_.u8();
        if (!type) return fail("truncated formula");
        switch (*type) {
          // Each value is a type byte and its payload; empty, boolean and error values pad their
          // payload to eight bytes, while a string takes a length, an option byte and the
          // characters.
          case 0x00:
            if (!x_.skip(8)) return fail("truncated formula");
            row.push_back(Expr::missing());
            break;
          case 0x01: {
            auto v = x_.f64();
            if (!v) return fail("truncated formula");
            if (!std::isfinite(*v)) return fail("invalid number constant");
            row.push_back(Expr::number(*v));
            break;
          }
          case 0x02: {
            auto n = x_.u16();
            auto opt = x_.u8();
            if (!n || !opt) return fail("truncated formula");
            auto s = read_formula_string(x_.r, *n, (*opt & 1) != 0);
            if (!s) return std::unexpected(std::move(s.error()));
            row.push_back(Expr::text(*s));
            break;
          }
          case 0x04: {
            auto b = x_.u8();
            if (!b || !x_.skip(7)) return fail("truncated formula");
            row.push_back(Expr::boolean(*b != 0));
            break;
          }
          case 0x10: {
            auto b = x_.u8();
            if (!b || !x_.skip(7)) return fail("truncated formula");
            auto e = error_constant(*b);
            if (!e) return fail("unknown error constant");
            row.push_back(Expr::error(*e));
            break;
          }
          default: return fail("unknown array constant value");
        }
      }
      out.push_back(std::move(row));
    }
    return push(Expr::array(std::move(out)));
  }

  // The token bytes, read by step from start to end.
  Bytes t_;
  // The extra bytes, read by array constants and 0x26 in the order those tokens appear.
  Bytes x_;
  // The cell that relative offsets in 0x2C and 0x2D tokens are added to.
  uint32_t base_row_;
  uint32_t base_col_;
  // True while decoding a defined name's own formula; only then may names flagged as undecodable
  // be referenced.
  bool names_;
  // Held by reference, so the context must outlive the decoder; decode_formula keeps both within
  // one call.
  const FormulaContext& ctx_;
  std::vector<Entry> stack_;
};

}  // namespace

// Builds a fresh decoder for every formula, so no stack or reader state carries over between
// calls.
std::expected<Expr, std::string> decode_formula(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                                                uint32_t base_row, uint32_t base_col, bool name_context,
                                                const FormulaContext& context) {
  return Decoder(tokens, extra, base_row, base_col, name_context, context).run();
}

}  // namespace tabryn::xls
