// Conditional formats: the record, its rule (18 kinds, each with a record of its own keys) and the
// thresholds of colour scales, data bars and icon sets.
#include <array>
#include <utility>
#include <variant>

#include "object_codecs.h"

namespace tabryn::json {
namespace detail {
namespace {

// These names are indexed by the position of the alternative in CfValueKind's variant; write and
// to_value index them with v.v.index(), so the order must follow the variant. Min and Max carry no
// data, and the other four carry one value.
constexpr std::string_view kThresholdNames[] = {"Min", "Max", "Number", "Percent", "Percentile", "Formula"};
constexpr VariantKind kThresholdKinds[] = {VariantKind::Unit,    VariantKind::Unit,    VariantKind::Newtype,
                                           VariantKind::Newtype, VariantKind::Newtype, VariantKind::Newtype};

// The order must follow CfRule::Variant, because the rule index selects both the name and the body
// functions. The static_assert below checks only the count, not the order.
constexpr std::string_view kRuleNames[] = {
    "CellIs", "Expression", "ContainsText", "NotContainsText", "BeginsWith", "EndsWith",
    "Blanks", "NoBlanks",   "Errors",       "NoErrors",        "Duplicate",  "Unique",
    "Top10",  "AboveAverage", "TimePeriod", "ColorScale",      "DataBar",    "IconSet"};
constexpr size_t kRuleCount = std::variant_size_v<CfRule::Variant>;
static_assert(std::size(kRuleNames) == kRuleCount);
// Every rule kind, even one holding only a style, is a struct variant. So a bare string such as
// "Blanks" is refused on read; only the object form is accepted.
constexpr std::array<VariantKind, kRuleCount> kRuleKinds = [] {
  std::array<VariantKind, kRuleCount> a{};
  a.fill(VariantKind::Struct);
  return a;
}();

// "variant CfRule::CellIs": the messages name the rule kind as a struct variant.
constexpr std::array<std::string_view, kRuleCount> kRuleRecordNames = {
    "variant CfRule::CellIs",       "variant CfRule::Expression",   "variant CfRule::ContainsText",
    "variant CfRule::NotContainsText", "variant CfRule::BeginsWith", "variant CfRule::EndsWith",
    "variant CfRule::Blanks",       "variant CfRule::NoBlanks",     "variant CfRule::Errors",
    "variant CfRule::NoErrors",     "variant CfRule::Duplicate",    "variant CfRule::Unique",
    "variant CfRule::Top10",        "variant CfRule::AboveAverage", "variant CfRule::TimePeriod",
    "variant CfRule::ColorScale",   "variant CfRule::DataBar",      "variant CfRule::IconSet"};

template <size_t I>
using RuleBody = std::variant_alternative_t<I, CfRule::Variant>;

using StopsCodec = SeqCodec<PairCodec<CfValueKindCodec, ColorCodec>>;

// The record table of the rule kind at position I.
template <size_t I>
const RecordDef<RuleBody<I>>& rule_def() {
  using T = RuleBody<I>;
  using R = CfRule;
  // The branch is picked at compile time from the alternative's type. Static locals belong to each
  // instantiation, so kinds sharing a branch, such as ContainsText and EndsWith, still get
  // separate tables carrying their own record names.
  if constexpr (std::is_same_v<T, R::CellIs>) {
    static const FieldDef<T> f[] = {
        field<UnitEnumCodec<CfOperator>, &T::op>("op"),
        field<StringCodec, &T::a>("a"),
        field<OptionalCodec<StringCodec>, &T::b>("b", Need::Nullable),
        field<StyleCodec, &T::style>("style"),
    };
    // The record name comes from kRuleRecordNames[I], so messages name the exact rule kind.
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::Expression>) {
    static const FieldDef<T> f[] = {field<StringCodec, &T::formula>("formula"), field<StyleCodec, &T::style>("style")};
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::ContainsText> || std::is_same_v<T, R::NotContainsText> ||
                       std::is_same_v<T, R::BeginsWith> || std::is_same_v<T, R::EndsWith>) {
    static const FieldDef<T> f[] = {field<StringCodec, &T::text>("text"), field<StyleCodec, &T::style>("style")};
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::Top10>) {
    static const FieldDef<T> f[] = {
        field<BoolCodec, &T::bottom>("bottom"),
        field<BoolCodec, &T::percent>("percent"),
        field<U32Codec, &T::rank>("rank"),
        field<StyleCodec, &T::style>("style"),
    };
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::AboveAverage>) {
    static const FieldDef<T> f[] = {
        field<BoolCodec, &T::below>("below"),
        field<BoolCodec, &T::equal>("equal"),
        field<U8Codec, &T::std_dev>("std_dev"),
        field<StyleCodec, &T::style>("style"),
    };
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::TimePeriod>) {
    static const FieldDef<T> f[] = {field<StringCodec, &T::period>("period"), field<StyleCodec, &T::style>("style")};
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::ColorScale>) {
    static const FieldDef<T> f[] = {field<StopsCodec, &T::stops>("stops")};
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::DataBar>) {
    static const FieldDef<T> f[] = {
        field<CfValueKindCodec, &T::min>("min"),
        field<CfValueKindCodec, &T::max>("max"),
        field<ColorCodec, &T::color>("color"),
        field<BoolCodec, &T::gradient>("gradient"),
        field<BoolCodec, &T::show_value>("show_value"),
    };
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else if constexpr (std::is_same_v<T, R::IconSet>) {
    static const FieldDef<T> f[] = {
        field<StringCodec, &T::set>("set"),
        field<SeqCodec<CfValueKindCodec>, &T::thresholds>("thresholds"),
        field<BoolCodec, &T::reverse>("reverse"),
        field<BoolCodec, &T::show_value>("show_value"),
    };
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  } else {
    // Blanks, NoBlanks, Errors, NoErrors, Duplicate, Unique: the style alone.
    static const FieldDef<T> f[] = {field<StyleCodec, &T::style>("style")};
    static const RecordDef<T> d{kRuleRecordNames[I], f};
    return d;
  }
}

template <size_t I>
bool read_body(JsonReader& rd, CfRule& v) {
  // The body is read into a local value, and the rule is replaced only after the whole record has
  // read, so a failure leaves `v` as it was.
  RuleBody<I> body{};
  if (!read_record(rd, rule_def<I>(), body)) return false;
  v = CfRule(std::move(body));
  return true;
}

template <size_t I>
void write_body(PrettyJsonWriter& w, const CfRule& v) {
  write_record(w, rule_def<I>(), std::get<I>(v.v));
}

template <size_t I>
nlohmann::json body_value(const CfRule& v) {
  return record_to_value(rule_def<I>(), std::get<I>(v.v));
}

template <size_t... I>
constexpr auto make_tables(std::index_sequence<I...>) {
  struct Tables {
    std::array<bool (*)(JsonReader&, CfRule&), kRuleCount> read;
    std::array<void (*)(PrettyJsonWriter&, const CfRule&), kRuleCount> write;
    std::array<nlohmann::json (*)(const CfRule&), kRuleCount> value;
  };
  return Tables{{&read_body<I>...}, {&write_body<I>...}, {&body_value<I>...}};
}

const auto kBodies = make_tables(std::make_index_sequence<kRuleCount>{});

}  // namespace

bool CfValueKindCodec::read(JsonReader& rd, CfValueKind& v) {
  size_t index = 0;
  double number = 0;
  std::string text;
  // Only index 5, Formula, carries text; the Newtype indices 2 to 4 read a number. read_variant
  // does not call this for the Unit kinds Min and Max. For example, {"Percent": 50} gives index 3
  // and number 50, so the result is Percent{50}.
  auto data = [&](size_t i) { return i == 5 ? rd.read_string(text) : rd.read_f64(number); };
  if (!read_variant(rd, kThresholdNames, kThresholdKinds, index, data)) return false;
  switch (index) {
    case 0: v = CfValueKind::Min{}; break;
    case 1: v = CfValueKind::Max{}; break;
    case 2: v = CfValueKind::Number{number}; break;
    case 3: v = CfValueKind::Percent{number}; break;
    case 4: v = CfValueKind::Percentile{number}; break;
    // The default case is reached only for index 5, because read_variant fails on any name outside
    // the six.
    default: v = CfValueKind::Formula{std::move(text)}; break;
  }
  return true;
}

namespace {
// The number of a Number, Percent or Percentile threshold.
const double* threshold_number(const CfValueKind& v) {
  if (const auto* n = v.get_if<CfValueKind::Number>()) return &n->value;
  if (const auto* p = v.get_if<CfValueKind::Percent>()) return &p->value;
  if (const auto* q = v.get_if<CfValueKind::Percentile>()) return &q->value;
  return nullptr;
}
}  // namespace

void CfValueKindCodec::write(PrettyJsonWriter& w, const CfValueKind& v) {
  const std::string_view name = kThresholdNames[v.v.index()];
  // Number, Percent and Percentile are written as {"Name": number} and Formula as {"Name":
  // "text"}, while Min and Max are written as the bare name string.
  if (const double* x = threshold_number(v)) {
    write_data_variant(w, name, [&] { F64Codec::write(w, *x); });
  } else if (const auto* f = v.get_if<CfValueKind::Formula>()) {
    write_data_variant(w, name, [&] { w.write_str(f->text); });
  } else {
    w.write_str(name);
  }
}

nlohmann::json CfValueKindCodec::to_value(const CfValueKind& v) {
  const std::string name(kThresholdNames[v.v.index()]);
  // Builds the same three shapes as write does, as an in-memory value.
  if (const double* x = threshold_number(v)) return nlohmann::json::object({{name, F64Codec::to_value(*x)}});
  if (const auto* f = v.get_if<CfValueKind::Formula>()) return nlohmann::json::object({{name, f->text}});
  return name;
}

bool CfRuleCodec::read(JsonReader& rd, CfRule& v) {
  size_t index = 0;
  // The body reader assigns straight into `v`, so the index that read_variant reports needs no
  // switch afterwards.
  auto data = [&](size_t i) { return kBodies.read[i](rd, v); };
  return read_variant(rd, kRuleNames, kRuleKinds, index, data);
}

void CfRuleCodec::write(PrettyJsonWriter& w, const CfRule& v) {
  const size_t i = v.v.index();
  // The output takes the form {"CellIs": {...}}, with the body record nested under the rule name.
  write_data_variant(w, kRuleNames[i], [&] { kBodies.write[i](w, v); });
}

nlohmann::json CfRuleCodec::to_value(const CfRule& v) {
  const size_t i = v.v.index();
  // Returns an object with a single key, the rule name, mapped to the body record's value.
  return nlohmann::json::object({{std::string(kRuleNames[i]), kBodies.value[i](v)}});
}

template <>
const RecordDef<CondFormat>& record_def<CondFormat>() {
  using C = CondFormat;
  // A rule is nested as its own variant object, and the ranges are a sequence of range references.
  static const FieldDef<C> fields[] = {
      field<SeqCodec<RangeRefCodec>, &C::ranges>("ranges"),
      field<CfRuleCodec, &C::rule>("rule"),
      field<U32Codec, &C::priority>("priority"),
      field<BoolCodec, &C::stop_if_true>("stop_if_true"),
  };
  static const RecordDef<C> def{"CondFormat", fields};
  return def;
}

}  // namespace detail

TABRYN_JSON_DEFINE_IO(CfValueKind, detail::CfValueKindCodec)
TABRYN_JSON_DEFINE_IO(CfRule, detail::CfRuleCodec)
TABRYN_JSON_DEFINE_IO(CondFormat, detail::RecordCodec<CondFormat>)
TABRYN_JSON_DEFINE_TO_VALUE(CfRule, detail::CfRuleCodec)
TABRYN_JSON_DEFINE_TO_VALUE(CfValueKind, detail::CfValueKindCodec)

namespace detail {
// Explicitly instantiates the record machinery for CondFormat in this translation unit.
TABRYN_JSON_INSTANTIATE_RECORD(CondFormat)
}  // namespace detail

}  // namespace tabryn::json
