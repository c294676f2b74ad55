// The names the evaluator recognises before the registry. A form without a handler is reserved: its calls take
// the generic path until the form is built.
#include <array>

#include "forms.h"
#include "tabryn/calc/call.h"

namespace tabryn::calc {

namespace {

constexpr std::array kForms = {
    // Conditional and choice forms.
    FormEntry{"IF"}, FormEntry{"IFS"}, FormEntry{"IFERROR"}, FormEntry{"IFNA"}, FormEntry{"CHOOSE"},
    FormEntry{"SWITCH"},
    // Bindings and lambdas.
    FormEntry{"LET", &forms::let}, FormEntry{"LAMBDA", &forms::lambda}, FormEntry{"ISOMITTED", &forms::isomitted},
    // Reference forms.
    FormEntry{"ROW"}, FormEntry{"COLUMN"}, FormEntry{"ROWS"}, FormEntry{"COLUMNS"}, FormEntry{"INDIRECT"},
    FormEntry{"INDEX"}, FormEntry{"AREAS"}, FormEntry{"TRIMRANGE"}, FormEntry{"ISREF"}, FormEntry{"OFFSET"},
    FormEntry{"XLOOKUP"},
    // Subtotals.
    FormEntry{"SUBTOTAL"}, FormEntry{"AGGREGATE"},
    // Functions driven by lambdas.
    FormEntry{"MAP"}, FormEntry{"REDUCE"}, FormEntry{"SCAN"}, FormEntry{"BYROW"}, FormEntry{"BYCOL"},
    FormEntry{"MAKEARRAY"}, FormEntry{"GROUPBY"}, FormEntry{"PIVOTBY"},
    // Cell and sheet information.
    FormEntry{"CELL"}, FormEntry{"SHEET"}, FormEntry{"SHEETS"}, FormEntry{"ISFORMULA"}, FormEntry{"FORMULATEXT"},
    FormEntry{"TEXT"},
    // Volatile names: reported, then called through the registry.
    FormEntry{"NOW", nullptr, true}, FormEntry{"TODAY", nullptr, true}, FormEntry{"RAND", nullptr, true},
    FormEntry{"RANDBETWEEN", nullptr, true}, FormEntry{"RANDARRAY", nullptr, true},
};
static_assert(kForms.size() == 41);

}  // namespace

const FormEntry* find_form(std::string_view name) noexcept {
  // The names are short; comparing the length first rejects almost every entry in one word comparison.
  for (const FormEntry& f : kForms) {
    if (f.name.size() == name.size() && f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace tabryn::calc
