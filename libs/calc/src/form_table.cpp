// The forms the evaluator runs itself, each with its handler. A form that shares its name with a registry
// row is reached through that row's lazy-form flag; the others (LET, LAMBDA, OFFSET ...) have no row.
#include <array>

#include "forms.h"
#include "tabryn/calc/call.h"

namespace tabryn::calc {

namespace {

constexpr std::array kForms = {
    // Conditional and choice forms.
    FormEntry{"IF", &forms::if_form}, FormEntry{"IFS", &forms::ifs}, FormEntry{"IFERROR", &forms::iferror},
    FormEntry{"IFNA", &forms::ifna}, FormEntry{"CHOOSE", &forms::choose}, FormEntry{"SWITCH", &forms::switch_form},
    // Bindings and lambdas.
    FormEntry{"LET", &forms::let}, FormEntry{"LAMBDA", &forms::lambda}, FormEntry{"ISOMITTED", &forms::isomitted},
    // Reference forms.
    FormEntry{"ROW", &forms::row}, FormEntry{"COLUMN", &forms::column}, FormEntry{"ROWS", &forms::rows},
    FormEntry{"COLUMNS", &forms::columns}, FormEntry{"INDIRECT", &forms::indirect, true},
    FormEntry{"INDEX", &forms::index},
    FormEntry{"AREAS", &forms::areas}, FormEntry{"TRIMRANGE", &forms::trimrange}, FormEntry{"ISREF", &forms::isref},
    FormEntry{"OFFSET", &eval_offset, true}, FormEntry{"XLOOKUP", &eval_xlookup_ref},
    // Subtotals.
    FormEntry{"SUBTOTAL", &forms::subtotal}, FormEntry{"AGGREGATE", &forms::aggregate},
    // Functions driven by lambdas.
    FormEntry{"MAP", &forms::map}, FormEntry{"REDUCE", &forms::reduce}, FormEntry{"SCAN", &forms::scan},
    FormEntry{"BYROW", &forms::byrow}, FormEntry{"BYCOL", &forms::bycol}, FormEntry{"MAKEARRAY", &forms::makearray},
    FormEntry{"GROUPBY", &forms::groupby}, FormEntry{"PIVOTBY", &forms::pivotby},
    // Cell and sheet information.
    FormEntry{"CELL", &forms::cell, true}, FormEntry{"SHEET", &forms::sheet}, FormEntry{"SHEETS", &forms::sheets},
    FormEntry{"ISFORMULA", &forms::isformula}, FormEntry{"FORMULATEXT", &forms::formulatext},
    FormEntry{"TEXT", &forms::text},
};
static_assert(kForms.size() == 36);

}  // namespace

const FormEntry* find_form(std::string_view name) noexcept {
  // The names are short; comparing the length first rejects almost every entry in one word comparison.
  for (const FormEntry& f : kForms) {
    if (f.name.size() == name.size() && f.name == name) return &f;
  }
  return nullptr;
}

std::span<const FormEntry> form_entries() noexcept { return kForms; }

}  // namespace tabryn::calc
