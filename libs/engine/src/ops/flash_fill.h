// Flash-fill pattern learning: how a text in one column becomes the text in the next, learnt from a
// few examples as a program of whole source words (counted from the start or the end), first letters
// of words, four case changes and fixed text. Plain texts only; the command finds the cells.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tabryn::flash_fill {

enum class CaseChange : uint8_t { AsIs, Upper, Lower, Capitalised };

struct Literal {
  std::string text;
  bool operator==(const Literal&) const = default;
};
// The word at `index` of the source (from the start when >= 0, from the end when negative).
struct Word {
  int32_t index = 0;
  CaseChange change = CaseChange::AsIs;
  bool operator==(const Word&) const = default;
};
// The first character of the word at `index`.
struct Initial {
  int32_t index = 0;
  CaseChange change = CaseChange::AsIs;
  bool operator==(const Initial&) const = default;
};
using FlashToken = std::variant<Literal, Word, Initial>;
using FlashProgram = std::vector<FlashToken>;

struct FlashExample {
  std::string source;
  std::string target;
};

// Steps one program may take to build its output; a longer target is never learnt.
inline constexpr int kMaxProgramSteps = 64;

// The maximal runs of word characters (Unicode alphabetic or numeric, or the ASCII apostrophe).
std::vector<std::string> words(std::string_view text);
// Full Unicode case mappings: Upper and Lower of the whole text (Lower with the final-sigma rule),
// Capitalised the first character raised and every later one lowered on its own.
std::string change_case(std::string_view text, CaseChange change);
// One candidate from one example, greedily: the longest word form, else an initial, else one literal
// character per step.
FlashProgram build_program(const FlashExample& example, bool from_end);
// The first candidate that reproduces every example exactly, or nothing.
std::optional<FlashProgram> first_consistent(std::span<const FlashProgram> candidates,
                                             std::span<const FlashExample> examples);
// The program's output for a source, or nothing when it names a word the source does not have.
std::optional<std::string> apply(const FlashProgram& program, std::string_view source);

}  // namespace tabryn::flash_fill
