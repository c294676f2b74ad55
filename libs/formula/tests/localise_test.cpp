/*
 * Checks the Spanish-English function name translation and the Spanish boolean words against fixed
 * tables, with each case translated in both directions from the same input.
 */
#include <gtest/gtest.h>

#include "tabryn/formula/localise.h"

namespace tabryn {
namespace {

TEST(Localise, TranslatesBothWays) {
  struct Case {
    bool spanish;
    const char* name;
    const char* to_spanish;
    const char* to_english;
  };
  // Lookups ignore case, and a match comes back in the target spelling in upper case. Unknown
  // names, or names already in the target language, come back unchanged. With the spanish flag
  // false nothing is translated. Accented or space-padded names never match.
  const Case cases[] = {
      {true, "sum", "SUMA", "sum"},
      {true, "Sumif", "SUMAR.SI", "Sumif"},
      {true, "MAX", "MAX", "MAX"},
      {false, "SUM", "SUM", "SUM"},
      {true, "", "", ""},
      {true, "buscarv", "buscarv", "VLOOKUP"},
      {true, "contar.si", "contar.si", "COUNTIF"},
      {true, "CONTAR_SI", "CONTAR_SI", "CONTAR_SI"},
      {true, "SUMA", "SUMA", "SUM"},
      {false, "SUMA", "SUMA", "SUMA"},
      {true, "true", "VERDADERO", "true"},
      {true, "Falso", "Falso", "FALSE"},
      {true, " SUM", " SUM", " SUM"},
      {true, "SUMAR.SÍ", "SUMAR.SÍ", "SUMAR.SÍ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formula::translate_function_name(c.spanish, c.name), c.to_spanish);
    EXPECT_EQ(formula::english_function_name(c.spanish, c.name), c.to_english);
  }
  // Translating to Spanish and back gives the English name in upper case.
  EXPECT_EQ(formula::english_function_name(true, formula::translate_function_name(true, "vlookup")), "VLOOKUP");
}

TEST(Localise, SpanishBool) {
  EXPECT_EQ(formula::spanish_bool("Verdadero"), true);
  EXPECT_EQ(formula::spanish_bool("FALSO"), false);
  EXPECT_FALSE(formula::spanish_bool("VERDAD"));
  EXPECT_FALSE(formula::spanish_bool("TRUE"));
}

}  // namespace
}  // namespace tabryn
