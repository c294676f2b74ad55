// English and Spanish names of the translated functions and truth words.
#include "tabryn/formula/localise.h"

#include "tabryn/core/text.h"

namespace tabryn::formula {

namespace {

struct Pair {
  std::string_view english;
  std::string_view spanish;
};

constexpr Pair kNames[] = {
    {"SUM", "SUMA"},         {"AVERAGE", "PROMEDIO"},    {"IF", "SI"},        {"COUNT", "CONTAR"},
    {"SUMIF", "SUMAR.SI"},   {"COUNTIF", "CONTAR.SI"},   {"VLOOKUP", "BUSCARV"}, {"TODAY", "HOY"},
    {"TRUE", "VERDADERO"},   {"FALSE", "FALSO"},
};

// No entry is this long; longer names are not compared at all.
constexpr size_t kMaxNameBytes = 16;

}  // namespace

std::string_view translate_function_name(bool spanish, std::string_view name) noexcept {
  if (!spanish || name.size() >= kMaxNameBytes) return name;
  for (const Pair& p : kNames) {
    if (core::ascii_iequals(name, p.english)) return p.spanish;
  }
  return name;
}

std::string_view english_function_name(bool spanish, std::string_view name) noexcept {
  if (!spanish || name.size() >= kMaxNameBytes) return name;
  for (const Pair& p : kNames) {
    if (core::ascii_iequals(name, p.spanish)) return p.english;
  }
  return name;
}

std::optional<bool> spanish_bool(std::string_view word) noexcept {
  if (core::ascii_iequals(word, "VERDADERO")) return true;
  if (core::ascii_iequals(word, "FALSO")) return false;
  return std::nullopt;
}

}  // namespace tabryn::formula
