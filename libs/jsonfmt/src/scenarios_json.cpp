// The scenario store. The list lives in a defined name's formula because a workbook has no key of
// its own for it; the formula is cut into literals so that no single text literal grows past what
// formula text literals may hold.
#include "tabryn/jsonfmt/scenarios_json.h"

#include <nlohmann/json.hpp>

#include "object_codecs.h"
#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/scenario.h"

namespace tabryn::json {
namespace detail {
namespace {

constexpr size_t kPieceChars = 250;
constexpr std::string_view kStoreComment = "Tabryn Scenario Manager data";

// A scenario value: a number, a text, a truth value, or null for an empty value.
struct ScenarioValueCodec {
  static bool read(JsonReader& rd, Value& v) {
    nlohmann::json j;
    if (!read_any(rd, j)) return false;
    if (j.is_null()) {
      v = Value();
    } else if (j.is_boolean()) {
      v = Value::boolean(j.get<bool>());
    } else if (j.is_number()) {
      v = Value::number(j.get<double>());
    } else if (j.is_string()) {
      v = Value::text(j.get_ref<const std::string&>());
    } else {
      return rd.fail_here(std::string("invalid type: ") + (j.is_array() ? "sequence" : "map") +
                          ", expected a number, a string, a boolean or null");
    }
    return true;
  }
  static nlohmann::json value_of(const Value& v) {
    switch (v.kind()) {
      case ValueKind::Number: return v.as_number();
      case ValueKind::Text: return std::string(v.as_text());
      case ValueKind::Bool: return v.as_bool();
      case ValueKind::Empty:
      case ValueKind::Error:
      case ValueKind::Array: break;
    }
    return nullptr;
  }
  static void write(PrettyJsonWriter& w, const Value& v) { w.write_raw(to_compact_text(value_of(v))); }
};

// "comment": "" when none, so every stored scenario carries all five keys.
struct CommentCodec {
  static bool read(JsonReader& rd, std::optional<std::string>& v) {
    std::string s;
    if (!rd.read_string(s)) return false;
    v = std::move(s);
    return true;
  }
  static void write(PrettyJsonWriter& w, const std::optional<std::string>& v) { w.write_str(v ? *v : ""); }
};

}  // namespace

template <>
const RecordDef<Scenario>& record_def<Scenario>() {
  using S = Scenario;
  static const FieldDef<S> fields[] = {
      field<StringCodec, &S::name>("name"),
      field<StringCodec, &S::sheet>("sheet"),
      field<StringCodec, &S::changing>("changing"),
      field<SeqCodec<ScenarioValueCodec>, &S::values>("values"),
      field<CommentCodec, &S::comment>("comment", Need::Defaulted),
  };
  static const RecordDef<S> def{"Scenario", fields};
  return def;
}

}  // namespace detail

TABRYN_JSON_DEFINE_IO(Scenario, detail::RecordCodec<Scenario>)

std::expected<std::vector<Scenario>, JsonError> scenarios_from_text(std::string_view text) {
  JsonReader rd(text);
  std::vector<Scenario> list;
  if (!read_document(rd, [&](JsonReader& r) { return detail::SeqCodec<detail::RecordCodec<Scenario>>::read(r, list); })) {
    rd.fix_position();
    return std::unexpected(rd.error());
  }
  return list;
}

std::string scenarios_to_text(const std::vector<Scenario>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    const Scenario& s = list[i];
    if (i) out += ',';
    out += "{\"name\":";
    append_quoted(out, s.name);
    out += ",\"sheet\":";
    append_quoted(out, s.sheet);
    out += ",\"changing\":";
    append_quoted(out, s.changing);
    out += ",\"values\":[";
    for (size_t k = 0; k < s.values.size(); ++k) {
      if (k) out += ',';
      append_compact_text(out, detail::ScenarioValueCodec::value_of(s.values[k]));
    }
    out += "],\"comment\":";
    append_quoted(out, s.comment.value_or(""));
    out += '}';
  }
  out += ']';
  return out;
}

namespace {

bool is_store_name(const DefinedName& n) {
  return !n.scope && core::ascii_iequals(n.name, kScenarioListName);
}

// The contents of every text literal of `formula`, in order; a literal still open at the end counts
// with what it holds. Quotes are ASCII, so walking bytes walks the same literals as walking
// characters would.
std::string literal_contents(std::string_view formula) {
  std::string out;
  bool inside = false;
  for (size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (!inside) {
      inside = c == '"';
    } else if (c != '"') {
      out += c;
    } else if (i + 1 < formula.size() && formula[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      inside = false;
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<Scenario>> load_scenarios_checked(const Workbook& wb) {
  for (const auto& n : wb.names) {
    if (!is_store_name(n)) continue;
    if (n.formula.size() > kMaxScenarioListBytes) return std::nullopt;
    auto list = scenarios_from_text(literal_contents(n.formula));
    if (!list) return std::nullopt;
    return std::move(*list);
  }
  return std::vector<Scenario>{};
}

std::vector<Scenario> load_scenarios(const Workbook& wb) {
  auto list = load_scenarios_checked(wb);
  return list ? std::move(*list) : std::vector<Scenario>{};
}

void store_scenarios(Workbook& wb, const std::vector<Scenario>& list) {
  std::erase_if(wb.names, is_store_name);
  if (list.empty()) return;
  const std::string text = scenarios_to_text(list);
  std::string formula;
  size_t i = 0;
  while (i < text.size()) {
    // One piece: up to 250 characters, cut before doubling so no doubled quote is ever split.
    size_t end = i;
    for (size_t n = 0; n < detail::kPieceChars && end < text.size(); ++n) core::utf8_next(text, end);
    if (!formula.empty()) formula += '&';
    formula += '"';
    for (size_t k = i; k < end; ++k) {
      if (text[k] == '"') formula += '"';
      formula += text[k];
    }
    formula += '"';
    i = end;
  }
  wb.names.push_back(DefinedName{std::string(kScenarioListName), std::nullopt, std::move(formula),
                                 std::string(detail::kStoreComment), true});
}

namespace detail {
TABRYN_JSON_INSTANTIATE_RECORD(Scenario)
}  // namespace detail

}  // namespace tabryn::json
