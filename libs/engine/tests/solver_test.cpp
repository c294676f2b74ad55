// The solver: model parsing and its failure texts, storage in hidden names, evaluation, the three
// engines, branch and bound, the command and its reports.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "solver/solver.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn {
namespace {

using nlohmann::json;

// A new engine with one workbook and the given entries typed into Sheet1.
void fill(Engine& e, std::initializer_list<std::pair<const char*, json>> entries) {
  // Every call starts a new workbook, so no entries carry over from an earlier fill; a failing
  // entry is reported with its cell, and filling goes on.
  e.new_workbook();
  for (const auto& [cell, input] : entries) {
    auto r = e.run_command("cell.set", {{"cell", cell}, {"input", input}});
    EXPECT_TRUE(r) << cell << ": " << (r ? "" : r.error().text());
  }
}

const Workbook& book(const Engine& e) { return *e.active_document()->book; }
const Sheet& sheet(const Engine& e, size_t i = 0) { return *book(e).sheets[i]; }
// Reads a cell through solver::number_of on sheet s, the first sheet by default.
double num(const Engine& e, const char* cell, size_t s = 0) {
  auto c = *CellRef::parse(cell);
  return solver::number_of(sheet(e, s).cell_value(c.row, c.col));
}

void wyndor(Engine& e) {
  // B1 and B2 are the variables, B3 = 3·B1 + 5·B2 the profit, and B4 and B5 the left sides of the
  // constraints set in wyndor_params.
  fill(e, {{"B1", "0"}, {"B2", "0"}, {"B3", "=3*B1+5*B2"}, {"B4", "=2*B2"}, {"B5", "=3*B1+2*B2"}});
}
json wyndor_params(const char* method) {
  // Under B1 ≤ 4, 2·B2 ≤ 12 and 3·B1 + 2·B2 ≤ 18, the maximum is at B1 = 2, B2 = 6, giving 3·2 +
  // 5·6 = 36, with the last two constraints tight.
  return {{"objective", "B3"},
          {"variables", "B1:B2"},
          {"constraints", {"B1 <= 4", "B4 <= 12", "B5 <= 18"}},
          {"method", method}};
}

// ---- model parameters ----

TEST(SolverModel, FailureTexts) {
  Engine e;
  // B10 and B11 are formulas over the constants B2 and B3, C5 is a formula that ignores the
  // variables, and A1 is the top of a column used for large ranges.
  fill(e, {{"A1", "1"}, {"B2", "1"}, {"B3", "2"}, {"B10", "=B2+B3"}, {"B11", "=B2"}, {"C5", "=1"}});
  {
    // A copy of the book with an empty Sheet2 added replaces the document's book, so references
    // across sheets have a real second sheet to point at.
    auto two = std::make_shared<Workbook>(book(e));
    two->push_sheet(Sheet::make("Sheet2"));
    e.active_document()->book = two;
  }
  // Each params object must fail model_params with this exact text. A missing objective and one on
  // an unknown sheet both get the single-cell text. The goal "max " is not trimmed. The method is
  // lower-cased in its message. A:A exceeds 200 variables. A1:A1001 exceeds 1000 cells in one
  // reference. Two references of 600 cells exceed 1000 cells in total.
  struct Case {
    json params;
    const char* text;
  } cases[] = {
      {{{"objective", "B10:B11"}, {"variables", "B2"}}, "The objective must be a single cell."},
      {{{"objective", "B10,C10"}, {"variables", "B2"}}, "The objective must be a single cell."},
      {{{"variables", "B2"}, {"set", 3}}, "The objective must be a single cell."},
      {{{"objective", "Nowhere!B10"}, {"variables", "B2"}}, "The objective must be a single cell."},
      {{{"objective", "B2"}, {"variables", "B3"}}, "The objective cell must contain a formula."},
      {{{"objective", "B10"}, {"goal", "max "}}, "invalid parameters for `data.solver`: unknown goal `max ` (max, min or value)"},
      {{{"objective", "B10"}, {"goal", "value"}}, "invalid parameters for `data.solver`: goal `value` needs a number in `value`"},
      {{{"objective", "B10"}, {"variables", "A:A"}}, "Too many variable cells (at most 200)."},
      {{{"objective", "B10"}, {"variables", ""}}, "The variable cells must be a reference like B2:B4."},
      {{{"objective", "B10"}, {"variables", "B2,Sheet2!B3"}}, "The variable cells must be a reference like B2:B4."},
      {{{"objective", "B10"}, {"variables", "Sheet2!B2:B3"}}, "The variable cells must be on the objective cell's sheet."},
      {{{"objective", "B10"}, {"variables", "B2,C5"}}, "Variable cells must hold constants, not formulas."},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"B5,Sheet2!B6 <= 3"}}},
       "invalid parameters for `data.solver`: all cells of a reference must be on one sheet"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"Sheet2!B5 <= 3"}}},
       "Constraint cells must be on the objective cell's sheet."},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"B5 <= Sheet2!C5"}}},
       "Constraint cells must be on the objective cell's sheet."},
      {{{"objective", "B10"}, {"variables", "B2"},
        {"constraints", {{{"lhs", "B6"}, {"op", "<="}, {"rhs", std::numeric_limits<double>::infinity()}}}}},
       "invalid parameters for `data.solver`: the constraint's right side must be a number"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", nullptr}},
       "invalid parameters for `data.solver`: `constraints` must be an array"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"B5 < 3"}}},
       "invalid parameters for `data.solver`: not a constraint: `B5 < 3`"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {{{"lhs", "B6"}, {"op", "!="}}}}},
       "invalid parameters for `data.solver`: unknown constraint relation `!=`"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {3}}},
       "invalid parameters for `data.solver`: a constraint is a string like \"B5 <= 10\" or {lhs, op, rhs}"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"Nope!B5 <= 3"}}},
       "invalid parameters for `data.solver`: no sheet named `Nope`"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"B5:C5 <= x y"}}},
       "invalid parameters for `data.solver`: not a reference: `x y`"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"A1:A1001 <= 3"}}},
       "invalid parameters for `data.solver`: too many cells (at most 1000)"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"B2:B4 <= C2:C3"}}},
       "The constraint's two sides must be the same size (or the right side one cell)."},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"A1:A600 <= 5", "A1:A600 <= 5"}}},
       "Too many constraints (at most 1000 cells)."},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {"B3 bin"}}},
       "Integer and binary constraints must be on variable cells."},
      {{{"objective", "B10"}, {"variables", "B2"}, {"constraints", {{{"lhs", "B6"}, {"op", "<="}}}}},
       "invalid parameters for `data.solver`: missing the constraint's right side"},
      {{{"objective", "B10"}, {"variables", "B2"}, {"method", "Newton"}},
       "invalid parameters for `data.solver`: unknown method `newton` (grg, simplex or evolutionary)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // Only model parameters are parsed here; the document is not solved or changed.
    auto m = solver::model_params(e, c.params);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(), c.text);
  }
  // The text of an entry of the wrong kind is 58 characters long.
  EXPECT_EQ(std::string("a constraint is a string like \"B5 <= 10\" or {lhs, op, rhs}").size(), 58u);
  // A thousand and one one-cell constraints hit the limit on the number of constraints, which has
  // its own text apart from the cell-count limit.
  json many = {{"objective", "B10"}, {"variables", "B2"}, {"constraints", json::array()}};
  for (int i = 0; i < 1001; ++i) many["constraints"].push_back("B2 <= 3");
  auto m = solver::model_params(e, many);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().text(), "Too many constraints (at most 1000).");
  // A fresh Engine has no open workbook, which fails before any parameter is read.
  EXPECT_EQ(solver::model_params(Engine(), many).error().text(), "no workbook open");
}

TEST(SolverModel, AcceptedForms) {
  Engine e;
  fill(e, {{"B10", "=B2+B3"}, {"C2", "1"}});
  // setObjective, to and byChanging are accepted as other keys. "Value" is read without case and
  // "50%" as 0.5. A relation may be written "==", "=<", "int" with no space, or as an object with
  // lhs/op/rhs or cell/relation/value. "1,000" reads as 1000.
  auto m = solver::model_params(
      e, {{"setObjective", "B10"},
          {"to", "Value"},
          {"value", "50%"},
          {"byChanging", "B2:B4,B3"},
          {"constraints",
           {"B5 <= =C5", "B5 == 10", "B5 >= -3", "B5 =< 4", "B2int", "B3 Binary", "B2:B4 <= C2", "B2:B4 <= D1:F1",
            json{{"lhs", "B6"}, {"op", "="}, {"rhs", 3}}, json{{"cell", "B6"}, {"relation", "ge"}, {"value", "1,000"}}}},
          {"nonNegative", "no"},
          {"method", "Simplex LP"},
          {"populationSize", 5},
          {"mutationRate", "2"},
          {"randomSeed", 55.9},
          {"generationsWithoutImprovement", "abc"},
          {"requireBounds", "false"}});
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->goal, (SolverGoal{SolverGoalKind::Value, 0.5}));
  // B3 appears twice in "B2:B4,B3" but is kept once, so there are three variables in sheet order;
  // CellRef is {row, column}, zero-based.
  EXPECT_EQ(m->variables, (std::vector<CellRef>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(m->method, SolverMethod::Simplex);
  // The text "no" does not turn nonNegative off; the flag stays true, as requireBounds does for
  // the text "false".
  EXPECT_TRUE(m->non_negative);
  ASSERT_EQ(m->constraints.size(), 10u);
  struct Case {
    SolverRelation relation;
    SolverRhs::Kind kind;
    const char* lhs;
    const char* rhs;
  } cases[] = {
      {SolverRelation::LessEqual, SolverRhs::Kind::Cells, "B5", "C5"},
      {SolverRelation::Equal, SolverRhs::Kind::Constant, "B5", "10"},
      {SolverRelation::GreaterEqual, SolverRhs::Kind::Constant, "B5", "-3"},
      {SolverRelation::LessEqual, SolverRhs::Kind::Constant, "B5", "4"},
      {SolverRelation::Integer, SolverRhs::Kind::None, "B2", ""},
      {SolverRelation::Binary, SolverRhs::Kind::None, "B3", ""},
      {SolverRelation::LessEqual, SolverRhs::Kind::Cells, "B2:B4", "C2"},
      {SolverRelation::LessEqual, SolverRhs::Kind::Cells, "B2:B4", "D1:F1"},
      {SolverRelation::Equal, SolverRhs::Kind::Constant, "B6", "3"},
      {SolverRelation::GreaterEqual, SolverRhs::Kind::Constant, "B6", "1,000"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const SolverConstraint& c = m->constraints[i];
    EXPECT_EQ(c.relation, cases[i].relation);
    EXPECT_EQ(c.rhs.kind, cases[i].kind);
    // Each side keeps its text as written, less the leading "=" of "=C5", while the kind records
    // whether the right side is cells, a constant or absent.
    EXPECT_EQ(c.lhs_text, cases[i].lhs);
    EXPECT_EQ(c.rhs_text, cases[i].rhs);
  }
  EXPECT_EQ(m->constraints[9].rhs.constant, 1000);
  // Population 5 is raised to 10 and mutation rate 2 lowered to 1. Seed 55.9 is cut to 55. Text
  // for the generations count gives its default of 50. A population of 2000 is capped at 1000.
  EXPECT_EQ(m->evolutionary.population_size, 10u);
  EXPECT_EQ(m->evolutionary.mutation_rate, 1);
  EXPECT_EQ(m->evolutionary.random_seed, 55u);
  EXPECT_EQ(m->evolutionary.generations_without_improvement, 50u);
  EXPECT_TRUE(m->evolutionary.require_bounds);
  EXPECT_EQ(solver::evolutionary_options({{"populationSize", 2000}}).population_size, 1000u);

  // A two-dimensional range is listed row by row, and with no method or goal the defaults are GRG
  // and max.
  auto grid = solver::model_params(e, {{"objective", "B10"}, {"variables", "B2:C3"}});
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->variables, (std::vector<CellRef>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
  EXPECT_EQ(grid->method, SolverMethod::Grg);
  EXPECT_EQ(grid->goal.kind, SolverGoalKind::Max);
}

TEST(SolverModel, CellLabels) {
  Engine e;
  fill(e, {{"A5", "Widget"}, {"C1", "Price"}, {"E3", "Total"}, {"D7", "12"}, {"F7", "  "}});
  struct Case {
    const char* cell;
    const char* label;
  } cases[] = {{"C5", "Widget Price"}, {"E5", "Widget Total"}, {"E9", "Total"}, {"G7", ""}, {"A9", "Widget"}, {"A4", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(solver::cell_label(sheet(e), *CellRef::parse(c.cell)), c.label);
  }
}

// ---- storage ----

TEST(SolverStorage, PlanNamesAndReload) {
  Engine e;
  e.new_workbook();
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B10"}, {"input", "=B2+B3+B4+D1"}}));
  // Works on a copy of the book outside the engine, so the save and load calls act on the Workbook
  // directly.
  Workbook wb = book(e);
  auto& first = *wb.sheet_mut(0);
  first.name = "Plan";
  // Two names exist before saving: a sheet-scoped solver name in upper case and a workbook-scoped
  // solver_opt.
  wb.names.push_back(DefinedName{"SOLVER_TOL", 0, "0.1", {}, true});
  wb.names.push_back(DefinedName{"solver_opt", std::nullopt, "Other!$A$1", {}, false});
  auto m = solver::model_params_in(
      wb, {{"objective", "B10"}, {"variables", "B2:B4,D1"}, {"constraints", {"B5 <= 10", "B2 int"}}});
  ASSERT_TRUE(m) << m.error().text();
  solver::save_model_names(wb, *m);
  // Saving twice gives the same names as saving once, and the upper-case sheet-scoped name is
  // gone, since only the listed names are left in scope 0.
  solver::save_model_names(wb, *m);
  std::vector<std::pair<std::string, std::string>> got;
  for (const DefinedName& n : wb.names) {
    if (n.scope == std::optional<size_t>(0)) {
      EXPECT_TRUE(n.hidden);
      got.emplace_back(n.name, n.formula);
    }
  }
  // References are stored qualified and absolute. Max is type 1, "<=" is relation 1 and "int"
  // relation 4 with the quoted text "integer" as its right side. GRG is engine 1.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"solver_opt", "Plan!$B$10"}, {"solver_typ", "1"}, {"solver_val", "0"},
      {"solver_adj", "Plan!$B$2:$B$4,Plan!$D$1"}, {"solver_lhs1", "Plan!$B$5"}, {"solver_rel1", "1"},
      {"solver_rhs1", "10"}, {"solver_lhs2", "Plan!$B$2"}, {"solver_rel2", "4"}, {"solver_rhs2", "\"integer\""},
      {"solver_num", "2"}, {"solver_neg", "1"}, {"solver_eng", "1"}, {"solver_ver", "3"}};
  EXPECT_EQ(got, want);
  // The workbook-scoped solver_opt stays and, standing first, is the one read back.
  EXPECT_EQ(wb.names[0].name, "solver_opt");
  // Loading finds the workbook-scoped solver_opt first and strips its sheet, giving "A1".
  EXPECT_EQ(solver::load_model_names(wb, 0)->at("objective"), "A1");
  wb.names.erase(wb.names.begin());
  // With that name gone, the sheet's own names come back in the parameter form model_params
  // accepts, with references unqualified.
  auto loaded = solver::load_model_names(wb, 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)["objective"], "B10");
  EXPECT_EQ((*loaded)["variables"], "B2:B4,D1");
  EXPECT_EQ((*loaded)["constraints"], json({"B5 <= 10", "B2 int"}));
  EXPECT_EQ((*loaded)["method"], "grg");
  EXPECT_EQ((*loaded)["goal"], "max");
  // Sheet index 1 has no saved model, so loading it yields nothing.
  EXPECT_FALSE(solver::load_model_names(wb, 1));
}

TEST(SolverStorage, ConversionsAndEdgeCases) {
  struct Case {
    const char* sheet;
    const char* text;
    const char* qualified;
  } cases[] = {
      {"Q1 Plan", "B10", "'Q1 Plan'!$B$10"},
      {"Plan", "A:A", "Plan!$A$1:$A$1048576"},
      {"1st", "Other!B2, ,C3:D4,??", "'1st'!$B$2,'1st'!$C$3:$D$4"},
      {"It's", "B2", "'It''s'!$B$2"},
      {"Données_1.x", "B2", "Données_1.x!$B$2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(solver::qualify_refs(c.sheet, c.text), c.qualified);
  }
  // Unqualifying strips both the sheet, quoted or not, and every "$".
  EXPECT_EQ(solver::unqualify_refs("Plan!$B$2:$B$4,Plan!$D$1"), "B2:B4,D1");
  EXPECT_EQ(solver::unqualify_refs("'Q1 Plan'!$B$10"), "B10");

  Workbook wb = Workbook::make();
  // Each name is scoped to sheet 0 and hidden, like the ones save_model_names writes.
  auto add = [&](const char* name, const char* formula) { wb.names.push_back({name, 0, formula, {}, true}); };
  add("solver_opt", "Sheet1!$B$10");
  add("solver_typ", " 3 ");
  add("solver_val", "=50%");
  add("solver_num", "2000");
  add("solver_lhs1", "Sheet1!$B$5");
  add("solver_rel1", "6");
  add("solver_rhs1", "1");
  add("solver_lhs2", "Sheet1!$B$5");
  add("solver_rel2", "1");
  add("solver_rhs2", "0.5");
  add("solver_lhs3", "Sheet1!$B$5");
  add("solver_rel3", "3");
  add("solver_rhs3", "Sheet1!$C$5");
  add("solver_eng", "3");
  add("solver_rbv", "2");
  add("solver_mrt", "0.25");
  // The padded " 3 " still reads as type 3, the value goal, and "=50%" as 0.5. Of the three
  // constraints, the one with relation 6 yields nothing. Engine 3 is evolutionary and rbv 2 turns
  // requireBounds off. With no solver_adj, variables come back empty.
  auto p = solver::load_model_names(wb, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)["goal"], "value");
  EXPECT_EQ((*p)["value"], 0.5);
  EXPECT_EQ((*p)["constraints"], json({"B5 <= 0.5", "B5 >= C5"}));
  EXPECT_EQ((*p)["method"], "evolutionary");
  EXPECT_EQ((*p)["requireBounds"], false);
  EXPECT_EQ((*p)["mutationRate"], 0.25);
  EXPECT_FALSE(p->contains("populationSize"));
  EXPECT_EQ((*p)["variables"], "");

  struct Num {
    double x;
    const char* text;
  } nums[] = {{10, "10"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {1e21, "1000000000000000000000"}, {-0.0, "0"}};
  for (const Num& n : nums) EXPECT_EQ(solver::number_text(n.x), n.text);
}

// ---- evaluation ----

TEST(SolverEvaluation, BudgetsValuesAndDifferences) {
  Engine e;
  // A1 is the variable and B1 a constant. C1 copies A1, D1 gives TRUE for a positive A1 and the
  // text "x" otherwise, and E1 divides by A1.
  fill(e, {{"A1", "3"}, {"B1", "5"}, {"C1", "=A1"}, {"D1", "=IF(A1>0,TRUE,\"x\")"}, {"E1", "=1/A1"}});
  SolverModel m;
  m.objective = {0, 3};  // D1
  m.variables = {{0, 0}};
  // A constraint holds its left cell, a constant, an optional right cell and a relation: ge asks
  // A1 ≥ B1, and eq asks C1 = E1.
  ScalarConstraint ge{{0, 0}, 0, CellRef{0, 1}, ScalarRelation::GreaterEqual};
  ScalarConstraint eq{{0, 2}, 0, CellRef{0, 4}, ScalarRelation::Equal};
  // The last argument is a budget of 0 evaluations, so the first evaluation is refused and nothing
  // is counted.
  SolverEvaluator ev = solver::make_evaluator(WhatIfContext::from_document(*e.active_document()), m, {ge}, 0);
  const double three[] = {3};
  EXPECT_FALSE(solver::evaluate(ev, three));
  EXPECT_EQ(ev.used, 0u);
  ev.budget = 1;
  auto r = solver::evaluate(ev, three);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->objective, 1);  // TRUE
  // The difference of ge is left minus right: A1 − B1 = 3 − 5 = −2.
  EXPECT_EQ(r->differences, std::vector<double>{-2});
  EXPECT_FALSE(solver::evaluate(ev, three));
  // evaluate_trial uses the same budget, so it is refused too once the budget is spent.
  auto t = solver::evaluate_trial(SolverGoal{SolverGoalKind::Min, 0}, ev, {3});
  EXPECT_FALSE(t);
  // An unbudgeted evaluation runs past the budget but counts in used and raises budget by the same
  // one, so the allowance left is still zero.
  auto f = solver::evaluate_unbudgeted(ev, std::vector<double>{-1.0});
  ASSERT_TRUE(f);
  EXPECT_TRUE(std::isnan(*f));  // the text "x"
  EXPECT_EQ(ev.used, 2u);
  EXPECT_EQ(ev.budget, 2u);
  ev.budget = 100;
  auto t2 = solver::evaluate_trial(SolverGoal{SolverGoalKind::Min, 0}, ev, {3});
  ASSERT_TRUE(t2);
  // For Min at A1 = 3, ge is short by 5 − 3 = 2, and at 7 it holds, so the violation is 0.
  EXPECT_EQ(t2->violation, 2);
  auto t3 = solver::evaluate_trial(SolverGoal{SolverGoalKind::Min, 0}, ev, {7});
  EXPECT_EQ(t3->violation, 0);
  // An Equal constraint whose right cell shows an error makes the violation infinite.
  ev.constraints = {eq};
  // At A1 = 0, E1 divides by zero, so C1 = E1 cannot be met at any distance.
  auto t4 = solver::evaluate_trial(SolverGoal{SolverGoalKind::Min, 0}, ev, {0});
  EXPECT_EQ(t4->violation, solver::kInf);
  // Infinity arrives as #NUM!, so the formula reading it is not a number.
  ev.objective = {0, 2};
  EXPECT_TRUE(std::isnan(solver::evaluate(ev, std::vector<double>{solver::kInf})->objective));
  // Only as many values as there are variables are written, so the extra 9s are ignored and −0
  // gives 0.
  EXPECT_EQ(solver::evaluate(ev, std::vector<double>{-0.0, 9, 9})->objective, 0);
  // objective_override takes the objective from that index of the point instead of from the
  // objective cell: index 2 of {4, 5, 6} is 6, and a two-value point has no index 2.
  ev.objective_override = 2;
  EXPECT_EQ(solver::evaluate(ev, std::vector<double>{4, 5, 6})->objective, 6);
  EXPECT_TRUE(std::isnan(solver::evaluate(ev, std::vector<double>{4, 5})->objective));
  EXPECT_EQ(num(e, "A1"), 3);  // the document never changes
}

TEST(SolverEvaluation, Projection) {
  struct Case {
    double lo, hi;
    uint8_t integer;
    double in, out;
  } cases[] = {
      {-10, 10, 0, std::nan(""), -10}, {-10, 10, 1, 2.5, 3},   {-10, 10, 1, -2.5, -3},
      {0, 10, 1, -2.5, 0},              {0, 10, 0, 12, 10},      {0.2, 3.7, 1, 0.3, 1},
      {-5, 5, 0, -solver::kInf, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    double p[] = {c.in};
    const double lo[] = {c.lo}, hi[] = {c.hi};
    const uint8_t f[] = {c.integer};
    solver::project_point(lo, hi, f, p);
    EXPECT_EQ(p[0], c.out);
  }
}

// ---- bounds ----

TEST(SolverDriver, DeriveBounds) {
  Engine e;
  fill(e, {{"B10", "=B2+B3"}});
  struct Case {
    std::vector<const char*> constraints;
    bool non_negative;
    double lower, upper;
    uint8_t integer;
    size_t scalars;
  } cases[] = {
      {{"B2 <= -5"}, true, 0, -5, 0, 0},
      {{"B2 >= 3", "B2 >= 5"}, true, 5, solver::kInf, 0, 0},
      {{"B2 = 4"}, true, 4, 4, 0, 0},
      {{"B2 <= C2"}, true, 0, solver::kInf, 0, 1},
      {{"B2 bin"}, false, 0, 1, 1, 0},
      {{"B2 bin", "B2 <= 0.5"}, false, 0, 0.5, 1, 0},
      {{"B2 int", "B4 <= 3"}, false, -solver::kInf, solver::kInf, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints.front());
    json cons = json::array();
    for (const char* s : c.constraints) cons.push_back(s);
    auto m = solver::model_params(e, {{"objective", "B10"}, {"variables", "B2"}, {"constraints", cons},
                                      {"nonNegative", c.non_negative}});
    ASSERT_TRUE(m) << m.error().text();
    SolverBounds b = solver::derive_bounds(*m);
    EXPECT_EQ(b.lower[0], c.lower);
    EXPECT_EQ(b.upper[0], c.upper);
    EXPECT_EQ(b.integer_flags[0], c.integer);
    EXPECT_EQ(b.scalar_constraints.size(), c.scalars);
  }
}

// ---- the simplex engine and branch and bound ----

TEST(SolverSimplex, LinearPrograms) {
  using K = EngineResult::Kind;
  const double inf = solver::kInf;
  struct Case {
    const char* name;
    LinearModel lp;
    std::vector<double> lower, upper;
    K kind;
    std::vector<double> x;
  } cases[] = {
      {"wyndor", {{-3, -5}, {{{1, 0}, ScalarRelation::LessEqual, 4}, {{0, 2}, ScalarRelation::LessEqual, 12},
                              {{3, 2}, ScalarRelation::LessEqual, 18}}, 0},
       {0, 0}, {inf, inf}, K::Solved, {2, 6}},
      {"free variable ends negative", {{1}, {{{1}, ScalarRelation::GreaterEqual, -3}}, 0}, {-inf}, {inf}, K::Solved, {-3}},
      {"upper bound only", {{-1}, {}, 0}, {-inf}, {7}, K::Solved, {7}},
      {"unbounded", {{-1}, {{{1}, ScalarRelation::GreaterEqual, 1}}, 0}, {-inf}, {inf}, K::Unbounded, {}},
      {"contradicting rows", {{0}, {{{1}, ScalarRelation::LessEqual, 1}, {{1}, ScalarRelation::GreaterEqual, 2}}, 0},
       {0}, {inf}, K::Infeasible, {}},
      {"crossed bounds", {{1}, {}, 0}, {3}, {2}, K::Infeasible, {}},
      {"equality", {{0, 0}, {{{1, 1}, ScalarRelation::Equal, 10}, {{1, -1}, ScalarRelation::Equal, 2}}, 0},
       {0, 0}, {inf, inf}, K::Solved, {6, 4}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The work budget is passed by reference, and each case starts from the smallest budget the
    // simplex accepts.
    uint64_t work = solver::kSimplexWorkFloor;
    EngineResult r = solver::simplex(c.lp, c.lower, c.upper, work);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind != K::Solved) continue;
    ASSERT_EQ(r.point.size(), c.x.size());
    for (size_t i = 0; i < c.x.size(); ++i) EXPECT_NEAR(r.point[i], c.x[i], 1e-9);
  }
  // A work budget below one pivot's cost ends at once.
  uint64_t tiny = 3;
  EXPECT_EQ(solver::simplex(cases[0].lp, cases[0].lower, cases[0].upper, tiny).kind, K::BudgetExhausted);
}

TEST(SolverSimplex, BlandsRuleAfterDegeneratePivots) {
  // Many degenerate rows through the origin: every pivot has a ratio of 0 until the optimum.
  const size_t n = 60;
  // Rows x_i − x_{i+1} ≤ 0 and a sum row ≤ 60, with the sum maximized: the optimum is every x at 1
  // for an objective of −60, reached only through many pivots of ratio 0.
  LinearModel lp;
  lp.objective.assign(n, -1);
  for (size_t i = 0; i + 1 < n; ++i) {
    LinearRow r{std::vector<double>(n, 0.0), ScalarRelation::LessEqual, 0};
    r.coefficients[i] = 1;
    r.coefficients[i + 1] = -1;
    lp.rows.push_back(r);
  }
  lp.rows.push_back({std::vector<double>(n, 1.0), ScalarRelation::LessEqual, double(n)});
  std::vector<double> lo(n, 0.0), hi(n, solver::kInf);
  uint64_t work = solver::kSimplexWorkFloor;
  // The pivot counter keeps running across calls, so only the difference over this one solve is
  // checked.
  const uint64_t before = solver::simplex_pivot_counter();
  EngineResult r = solver::simplex(lp, lo, hi, work);
  ASSERT_EQ(r.kind, EngineResult::Kind::Solved);
  EXPECT_GT(solver::simplex_pivot_counter() - before, 51u);  // past the switch to Bland's rule
  EXPECT_NEAR(r.objective, -double(n), 1e-9);
}

// The node solver of the branching tests: the continuous optimum is a fixed point clamped to the
// node's bounds, so the order in which nodes are solved shows in the log.
struct FixedPointNodes {
  std::vector<double> x;
  std::vector<std::pair<double, double>> log;  // the first variable's bounds per node
  // The node's point is x clamped to the node's bounds, and its objective is −x[0], so a larger
  // first variable is better. Crossed bounds on any variable make the node infeasible.
  static EngineResult solve(void* ctx, std::span<const double> lo, std::span<const double> hi) {
    auto* self = static_cast<FixedPointNodes*>(ctx);
    self->log.emplace_back(lo[0], hi[0]);
    std::vector<double> p = self->x;
    for (size_t i = 0; i < p.size(); ++i) {
      if (lo[i] > hi[i]) return EngineResult::of(EngineResult::Kind::Infeasible);
      p[i] = std::clamp(p[i], lo[i], hi[i]);
    }
    return EngineResult::solved(p, -p[0], true);
  }
};

TEST(SolverBranchAndBound, BranchingOrder) {
  struct Case {
    double value;
    double second_lo, second_hi;  // the bounds of the node solved after the root
  } cases[] = {{2.4, 0, 2}, {2.5, 3, 10}, {2.6, 3, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FixedPointNodes nodes{{c.value}, {}};
    const double lo[] = {0}, hi[] = {10};
    const uint8_t flags[] = {1};
    EngineResult r = solver::branch_and_bound(lo, hi, flags, 200, 0, &nodes, FixedPointNodes::solve);
    ASSERT_GE(nodes.log.size(), 2u);
    EXPECT_EQ(nodes.log[1], std::make_pair(c.second_lo, c.second_hi));
    EXPECT_EQ(r.kind, EngineResult::Kind::Solved);
  }
  // No integer point between 0.2 and 0.8: both children are infeasible.
  FixedPointNodes none{{0.5}, {}};
  const double lo[] = {0.2}, hi[] = {0.8};
  const uint8_t flags[] = {1};
  EXPECT_EQ(solver::branch_and_bound(lo, hi, flags, 200, 0, &none, FixedPointNodes::solve).kind,
            EngineResult::Kind::Infeasible);
  // The root and its two children: [0.2, 0] and [1, 0.8] hold no integer, so each is infeasible.
  EXPECT_EQ(none.log.size(), 3u);
  // Equally fractional variables: the later one is branched on.
  FixedPointNodes two{{0.5, 1.5}, {}};
  const double lo2[] = {0, 0}, hi2[] = {5, 5};
  const uint8_t flags2[] = {1, 1};
  // The fourth argument here is 2, and only two nodes are solved: the root and one child.
  solver::branch_and_bound(lo2, hi2, flags2, 2, 0, &two, FixedPointNodes::solve);
  ASSERT_EQ(two.log.size(), 2u);
  EXPECT_EQ(two.log[1], std::make_pair(0.0, 5.0));  // the first variable's bounds untouched
}

TEST(SolverBranchAndBound, GapPrunes) {
  // Objectives of the nodes in order: root (fractional), then children. With gap 0.05 and an
  // incumbent of 100, 95.5 is pruned and 94.9 explored.
  struct Scripted {
    std::vector<EngineResult> results;
    size_t next = 0;
    static EngineResult solve(void* ctx, std::span<const double>, std::span<const double>) {
      auto* s = static_cast<Scripted*>(ctx);
      return s->next < s->results.size() ? s->results[s->next++] : EngineResult::of(EngineResult::Kind::Infeasible);
    }
  };
  for (double objective : {95.5, 94.9}) {
    SCOPED_TRACE(objective);
    // Read in solve order: the root at 90, a fractional node at 100.5, the integer (0, 0) at 100
    // as incumbent, and the integer (0, 1) at 110. Then comes the fractional node at the objective
    // under test, and last the integer (1, 0) at 94.9, reached only when that node is explored.
    Scripted s{{EngineResult::solved({0.4, 0.3}, 90, true), EngineResult::solved({0, 0.3}, 100.5, true),
                EngineResult::solved({0, 0}, 100, true), EngineResult::solved({0, 1}, 110, true),
                EngineResult::solved({1, 0.4}, objective, true), EngineResult::solved({1, 0}, 94.9, true)}};
    const double lo[] = {0, 0}, hi[] = {1, 1};
    const uint8_t flags[] = {1, 1};
    EngineResult r = solver::branch_and_bound(lo, hi, flags, 100, 0.05, &s, Scripted::solve);
    ASSERT_EQ(r.kind, EngineResult::Kind::Solved);
    // Objectives are minimized here, so when 95.5 is pruned the incumbent 100 stands, and when
    // 94.9 is explored its integer child at 94.9 replaces it.
    EXPECT_EQ(r.objective, objective == 95.5 ? 100 : 94.9);
  }
}

// ---- the nonlinear engine ----

TEST(SolverGrg, EdgeCases) {
  Engine e;
  // A1 is the variable, B1 = (A1 − 3)² the objective with its minimum at 3, and C1 = A1 the cell
  // the scalar constraints read.
  fill(e, {{"A1", "0"}, {"B1", "=(A1-3)^2"}, {"C1", "=A1"}});
  using K = EngineResult::Kind;
  const double inf = solver::kInf;
  // Both constraints compare C1 with a constant and have no right cell, so ≥ 5 and ≤ 1 together
  // cannot hold.
  const ScalarConstraint at_least_5{{0, 2}, 5, std::nullopt, ScalarRelation::GreaterEqual};
  const ScalarConstraint at_most_1{{0, 2}, 1, std::nullopt, ScalarRelation::LessEqual};
  struct Case {
    const char* name;
    double start, lo, hi;
    std::vector<ScalarConstraint> constraints;
    uint64_t budget;
    K kind;
    double x;             // the point of a Solved result
    bool converged;
    uint64_t used;        // evaluations spent, when checked (0: not checked)
  } cases[] = {
      {"no constraints", 0, -inf, inf, {}, 20000, K::Solved, 3, true, 0},
      {"start outside the bounds", 50, 0, 10, {}, 20000, K::Solved, 3, true, 0},
      {"fixed variable costs no gradient", 2, 2, 2, {}, 20000, K::Solved, 2, true, 2},
      {"crossed bounds", 0, 3, 2, {}, 20000, K::Infeasible, 0, false, 0},
      {"at a bound: one-sided differences", 0, 5, 10, {}, 20000, K::Solved, 5, true, 0},
      {"constraint binding", 0, -inf, inf, {at_least_5}, 20000, K::Solved, 5, true, 0},
      {"contradicting constraints", 0, -inf, inf, {at_least_5, at_most_1}, 20000, K::Infeasible, 0, false, 0},
      {"budget below the first gradient, feasible", 0, -inf, inf, {}, 2, K::Solved, 0, false, 2},
      {"budget below the first gradient, infeasible", 0, -inf, inf, {at_least_5}, 2, K::BudgetExhausted, 0, false, 2},
      {"no budget at all", 0, -inf, inf, {}, 0, K::BudgetExhausted, 0, false, 0},
  };
  SolverModel m;
  m.objective = {0, 1};
  m.variables = {{0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverEvaluator ev = solver::make_evaluator(WhatIfContext::from_document(*e.active_document()), m,
                                                c.constraints, c.budget);
    const double start[] = {c.start}, lo[] = {c.lo}, hi[] = {c.hi};
    EngineResult r = solver::grg(ev, start, lo, hi, SolverGoal{SolverGoalKind::Min, 0});
    EXPECT_EQ(r.kind, c.kind);
    // A used value of 0 means the case does not check the evaluation count.
    if (c.used) {
      EXPECT_EQ(ev.used, c.used);
    }
    if (r.kind != K::Solved) continue;
    EXPECT_NEAR(r.point[0], c.x, 1e-6);
    EXPECT_EQ(r.converged, c.converged);
  }
  // A linear objective over an unbounded variable diverges.
  SolverModel lin = m;
  // The objective becomes C1 = A1, a line with no minimum over an unbounded variable.
  lin.objective = {0, 2};
  SolverEvaluator ev = solver::make_evaluator(WhatIfContext::from_document(*e.active_document()), lin, {}, 20000);
  const double start[] = {1}, lo[] = {-inf}, hi[] = {inf};
  EXPECT_EQ(solver::grg(ev, start, lo, hi, SolverGoal{SolverGoalKind::Min, 0}).kind, K::Unbounded);
}

// ---- the command ----

TEST(SolverCommand, WyndorBySimplexAndUndo) {
  Engine e;
  wyndor(e);
  // The solve, with its kept values and saved names, must add exactly one undo step.
  const size_t undo_before = e.active_document()->undo.size();
  auto r = e.run_command("data.solver", wyndor_params("simplex"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["status"], "optimal");
  EXPECT_EQ((*r)["message"], "Solver found an optimal solution. All constraints are satisfied.");
  EXPECT_NEAR((*r)["values"]["B1"].get<double>(), 2, 1e-9);
  EXPECT_NEAR((*r)["values"]["B2"].get<double>(), 6, 1e-9);
  EXPECT_NEAR((*r)["objective"].get<double>(), 36, 1e-9);
  EXPECT_EQ((*r)["evaluations"], 4);
  EXPECT_EQ((*r)["changed"], true);
  // original holds the variable values from before the solve, both 0 from wyndor.
  EXPECT_EQ((*r)["original"], json({{"B1", 0.0}, {"B2", 0.0}}));
  EXPECT_EQ((*r)["model"]["objective"], "Sheet1!B3");
  EXPECT_NEAR(num(e, "B3"), 36, 1e-9);
  // read_name reads a solver name scoped to sheet 0; the three constraints give solver_num 3, and
  // Simplex LP is engine 2.
  auto name = [&](const char* n) { return solver::read_name(book(e).names, 0, n); };
  EXPECT_EQ(name("solver_opt"), "Sheet1!$B$3");
  EXPECT_EQ(name("solver_adj"), "Sheet1!$B$1:$B$2");
  EXPECT_EQ(name("solver_num"), "3");
  EXPECT_EQ(name("solver_eng"), "2");
  EXPECT_EQ(e.active_document()->undo.size(), undo_before + 1);
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  // One undo restores the variables and removes every saved name, leaving the book with none.
  EXPECT_EQ(num(e, "B1"), 0);
  EXPECT_EQ(num(e, "B2"), 0);
  EXPECT_FALSE(name("solver_opt"));
  EXPECT_TRUE(book(e).names.empty());
}

TEST(SolverCommand, WyndorByGrgAndGoalValue) {
  Engine e;
  wyndor(e);
  auto r = e.run_command("data.solver", wyndor_params("grg"));
  ASSERT_TRUE(r) << r.error().text();
  // GRG reports "converged" where Simplex LP reports "optimal", yet it reaches the same point (2,
  // 6).
  EXPECT_EQ((*r)["status"], "converged");
  EXPECT_NEAR(num(e, "B1"), 2, 1e-6);
  EXPECT_NEAR(num(e, "B2"), 6, 1e-6);

  for (const char* method : {"simplex", "grg"}) {
    SCOPED_TRACE(method);
    Engine v;
  wyndor(v);
    json p = wyndor_params(method);
    // With the value goal, both methods move the variables until the profit in B3 equals 20.
    p["goal"] = "value";
    p["value"] = 20;
    auto rv = v.run_command("data.solver", p);
    ASSERT_TRUE(rv) << rv.error().text();
    EXPECT_NEAR(num(v, "B3"), 20, 1e-6);
  }
}

struct KnownOptimum {
  const char* name;
  std::vector<std::pair<const char*, json>> cells;
  json params;
  std::vector<double> x;
  double objective;
};

TEST(SolverCommand, KnownOptima) {
  // Maximizing 5x + 8y under x + y ≤ 6 and 5x + 9y ≤ 45 over integers gives (0, 5) and 40. The
  // free quadratic needs nonNegative off to reach B2 = −1. Minimizing x² + y² under x + y ≥ 2
  // gives (1, 1) and 2.
  const KnownOptimum cases[] = {
      {"integer program by simplex",
       {{"B1", "0"}, {"B2", "0"}, {"B3", "=5*B1+8*B2"}, {"B4", "=B1+B2"}, {"B5", "=5*B1+9*B2"}},
       {{"objective", "B3"}, {"variables", "B1:B2"}, {"constraints", {"B4 <= 6", "B5 <= 45", "B1:B2 int"}},
        {"method", "simplex"}},
       {0, 5}, 40},
      {"integer program by grg",
       {{"B1", "0"}, {"B2", "0"}, {"B3", "=5*B1+8*B2"}, {"B4", "=B1+B2"}, {"B5", "=5*B1+9*B2"}},
       {{"objective", "B3"}, {"variables", "B1:B2"}, {"constraints", {"B4 <= 6", "B5 <= 45", "B1:B2 int"}},
        {"method", "grg"}},
       {0, 5}, 40},
      {"free quadratic",
       {{"B1", "0"}, {"B2", "0"}, {"B3", "=(B1-3)^2+(B2+1)^2"}},
       {{"objective", "B3"}, {"goal", "min"}, {"variables", "B1:B2"}, {"nonNegative", false}},
       {3, -1}, 0},
      {"quadratic with a constraint",
       {{"B1", "0"}, {"B2", "0"}, {"B3", "=B1^2+B2^2"}, {"B4", "=B1+B2"}},
       {{"objective", "B3"}, {"goal", "min"}, {"variables", "B1:B2"}, {"constraints", {"B4 >= 2"}}},
       {1, 1}, 2},
  };
  for (const KnownOptimum& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.new_workbook();
    for (const auto& [cell, input] : c.cells) ASSERT_TRUE(e.run_command("cell.set", {{"cell", cell}, {"input", input}}));
    auto r = e.run_command("data.solver", c.params);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE((*r)["status"] == "optimal" || (*r)["status"] == "converged") << (*r)["status"];
    EXPECT_NEAR(num(e, "B1"), c.x[0], 1e-6);
    EXPECT_NEAR(num(e, "B2"), c.x[1], 1e-6);
    EXPECT_NEAR((*r)["objective"].get<double>(), c.objective, 1e-6);
  }
}

TEST(SolverCommand, BudgetsAndNotLinear) {
  Engine e;
  // B5 is linear in the variables, B6 multiplies two of them, and B7 is an error whatever they
  // hold.
  fill(e, {{"B2", "1"}, {"B3", "1"}, {"B4", "1"}, {"B5", "=B2+B3+B4"}, {"B6", "=B2*B3"}, {"B7", "=1/0"}});
  struct Case {
    json params;
    const char* status;
    const char* message;
    uint64_t evaluations;
  } cases[] = {
      {{{"objective", "B5"}, {"variables", "B2:B4"}, {"method", "simplex"}, {"maxEvaluations", 4}},
       "iterationLimit", "Solver stopped at its evaluation limit without finding a feasible solution.", 4},
      {{{"objective", "B5"}, {"variables", "B2:B4"}, {"method", "simplex"}, {"constraints", {"B5 <= 9"}}},
       "optimal", "Solver found an optimal solution. All constraints are satisfied.", 5},
      {{{"objective", "B6"}, {"variables", "B2:B3"}, {"method", "simplex"}},
       "notLinear", "The model isn't linear in the variable cells, so Simplex LP can't solve it. Try GRG Nonlinear.", 4},
      {{{"objective", "B7"}, {"variables", "B2:B3"}, {"method", "simplex"}},
       "notLinear", "The model isn't linear in the variable cells, so Simplex LP can't solve it. Try GRG Nonlinear.", 1},
      {{{"objective", "B5"}, {"variables", "B2:B4"}, {"method", "simplex"}, {"maxEvaluations", 0.5},
        {"constraints", {"B5 <= 9"}}},
       "optimal", "", 5},
      {{{"objective", "B5"}, {"variables", "B2"}, {"constraints", {"B2 <= -5"}}},
       "infeasible", "Solver could not find a solution that satisfies all constraints.", 0},
      {{{"objective", "B5"}, {"variables", "B2"}, {"nonNegative", false}, {"method", "simplex"}},
       "unbounded", "The objective can grow without limit: the problem is unbounded.", 3},
      {{{"objective", "B5"}, {"variables", "B2"}, {"nonNegative", false}, {"goal", "min"}},
       "unbounded", "The objective can grow without limit: the problem is unbounded.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    json p = c.params;
    // keep and saveModel off leave the document untouched, so every case sees the same cells.
    p["constraints"] = p.value("constraints", json::array());
    p["keep"] = false;
    p["saveModel"] = false;
    auto r = e.run_command("data.solver", p);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)["status"], c.status);
    if (*c.message) {
      EXPECT_EQ((*r)["message"], c.message);
    }
    if (c.evaluations) {
      EXPECT_EQ((*r)["evaluations"], c.evaluations);
    }
  }
  // Nothing kept and nothing saved: no undo step at all.
  EXPECT_EQ(e.active_document()->undo.size(), 6u);
  EXPECT_TRUE(book(e).names.empty());
  // A zero budget refuses the very first evaluation.
  auto zero = e.run_command("data.solver", {{"objective", "B5"}, {"variables", "B2:B4"}, {"maxEvaluations", 0}});
  ASSERT_TRUE(zero);
  // A budget of one evaluation with every variable bounded still returns a reply, having spent
  // that one evaluation.
  auto one = e.run_command("data.solver", {{"objective", "B5"}, {"variables", "B2:B4"}, {"maxEvaluations", 1},
                                           {"constraints", {"B2:B4 <= 1"}}});
  ASSERT_TRUE(one);
  EXPECT_EQ((*one)["evaluations"], 1);
}

TEST(SolverCommand, RequestsSavedModelsAndRunParameters) {
  Engine e;
  wyndor(e);
  // With no objective, or one of only spaces, nothing is solved: the reply has a null model, and a
  // ui request named "solver" is queued.
  for (json p : {json::object(), json{{"objective", "   "}}}) {
    auto r = e.run_command("data.solver", p);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, json({{"model", nullptr}}));
    ASSERT_FALSE(e.ui_requests.empty());
    EXPECT_EQ(e.ui_requests.back().name, "solver");
  }
  auto none = e.run_command("data.solver", {{"saved", true}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "This sheet has no saved Solver model.");
  // This GRG run saves the model names; the variables are then reset to 0, by cell.set for B1 when
  // range.setValues fails.
  ASSERT_TRUE(e.run_command("data.solver", wyndor_params("grg")));
  ASSERT_TRUE(e.run_command("range.setValues", {{"range", "B1:B2"}, {"values", {{0}, {0}}}}) ||
              e.run_command("cell.set", {{"cell", "B1"}, {"input", "0"}}));
  // saved loads the stored model, while a method given with it overrides the stored GRG.
  auto again = e.run_command("data.solver", {{"saved", true}, {"method", "simplex"}});
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ((*again)["status"], "optimal");
  EXPECT_EQ((*again)["model"]["method"], "simplex");
  // A request with no objective now shows the saved model in its unqualified form.
  auto shown = e.run_command("data.solver", json::object());
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["model"]["objective"], "B3");
  EXPECT_EQ((*shown)["model"]["constraints"], json({"B1 <= 4", "B4 <= 12", "B5 <= 18"}));

  struct Case {
    json reports;
    const char* error;
  } cases[] = {
      {"answer", "invalid parameters for `data.solver`: `reports` must be an array of answer and limits"},
      {{"sensitivity"}, "invalid parameters for `data.solver`: unknown report \"sensitivity\" (answer or limits)"},
      {{1}, "invalid parameters for `data.solver`: unknown report 1 (answer or limits)"},
  };
  for (const Case& c : cases) {
    json p = wyndor_params("simplex");
    p["reports"] = c.reports;
    auto r = e.run_command("data.solver", p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
  // Names are trimmed and read without case, and a repeated name is kept once; the reply is an
  // optional list inside an expected.
  auto kinds = solver::parse_reports("data.solver", {{"reports", {" Answer ", "LIMITS", "answer"}}});
  ASSERT_TRUE(kinds && *kinds);
  EXPECT_EQ(**kinds, (std::vector<SolverReportKind>{SolverReportKind::Answer, SolverReportKind::Limits}));
}

TEST(SolverCommand, KeepFalseStillSavesAndOddStartValues) {
  Engine e;
  wyndor(e);
  // B1 holds text and B2 ends holding #N/A, so neither start value is a number.
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B1"}, {"input", "abc"}}));
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B2"}, {"input", "=1/0"}}));
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B2"}, {"input", "#N/A"}}));
  const size_t undo_before = e.active_document()->undo.size();
  json p = wyndor_params("simplex");
  p["keep"] = false;
  auto r = e.run_command("data.solver", p);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["status"], "optimal");
  EXPECT_EQ((*r)["changed"], false);
  EXPECT_EQ((*r)["original"], json({{"B1", 0.0}, {"B2", 0.0}}));  // text and an error start at 0
  // With keep false the solved values are not written, so B1 still shows its text.
  EXPECT_EQ(sheet(e).cell_value(0, 1).display_text(), "abc");
  EXPECT_EQ(solver::read_name(book(e).names, 0, "solver_eng"), "2");
  EXPECT_EQ(e.active_document()->undo.size(), undo_before + 1);  // the names alone are a step
}

TEST(SolverReports, SheetNames) {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("answer report 1"));
  std::vector<SolverReport> built;
  // "answer report 1" already exists under another case, so that number is taken; number 2 is free
  // until a report built in this run claims it.
  EXPECT_FALSE(solver::report_sheet_name(wb.sheets, built, SolverReportKind::Answer, 1));
  EXPECT_EQ(solver::report_sheet_name(wb.sheets, built, SolverReportKind::Answer, 2), "Answer Report 2");
  built.push_back({"Answer Report 2", {}});
  EXPECT_FALSE(solver::report_sheet_name(wb.sheets, built, SolverReportKind::Answer, 2));
  EXPECT_EQ(solver::report_sheet_name(wb.sheets, built, SolverReportKind::Limits, 1), "Limits Report 1");
}

TEST(SolverCommand, EvolutionaryBoundsAndRepeatability) {
  Engine e;
  // The minimum of (B1 − 3)² + (B2 − 2)² is at (3, 2), away from the start (7, 1).
  fill(e, {{"B1", "7"}, {"B2", "1"}, {"B3", "=(B1-3)^2+(B2-2)^2"}});
  auto refused = e.run_command("data.solver", {{"objective", "B3"}, {"variables", "B1:B2"}, {"method", "evolutionary"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "The Evolutionary method needs a lower and an upper bound on every variable cell (constraints such as "
            "\"A1:A3 <= 10\"), or requireBounds: false.");
  // B1:B2 ≤ 10 gives the upper bounds, and nonNegative, on by default, gives the lower ones.
  json p = {{"objective", "B3"}, {"goal", "min"}, {"variables", "B1:B2"}, {"method", "evolutionary"}, {"constraints", {"B1:B2 <= 10"}},
            {"randomSeed", 42}, {"populationSize", 20}, {"keep", false}, {"saveModel", false}};
  auto a = e.run_command("data.solver", p);
  auto b = e.run_command("data.solver", p);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)["values"], (*b)["values"]);
  EXPECT_EQ((*a)["evaluations"], (*b)["evaluations"]);
  EXPECT_NEAR((*a)["values"]["B1"].get<double>(), 3, 1e-3);
  EXPECT_NEAR((*a)["values"]["B2"].get<double>(), 2, 1e-3);
  p["randomSeed"] = 43;
  auto c = e.run_command("data.solver", p);
  ASSERT_TRUE(c);
  // Another seed changes the search, seen here as a different evaluation count.
  EXPECT_NE((*a)["evaluations"], (*c)["evaluations"]);
  // A budget below the population: the search stops with its start point, which is feasible.
  p["maxEvaluations"] = 5;
  auto small = e.run_command("data.solver", p);
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)["status"], "iterationLimit");
  EXPECT_EQ((*small)["message"],
            "Solver stopped at its evaluation limit; the best solution found satisfies the constraints.");
  // Without bounds the search keeps within 100 of the start.
  auto loose = e.run_command("data.solver", {{"objective", "B3"}, {"goal", "min"}, {"variables", "B1"}, {"method", "evolutionary"},
                                             {"requireBounds", false}, {"nonNegative", false}, {"keep", false}});
  ASSERT_TRUE(loose) << loose.error().text();
  EXPECT_NEAR((*loose)["values"]["B1"].get<double>(), 3, 1e-3);
}

TEST(SolverEvolutionary, SeedRepeatsPointAndCount) {
  Engine e;
  // ABS makes the objective not smooth in B2; the minimum is at (1.5, 0.25).
  fill(e, {{"B1", "1"}, {"B2", "1"}, {"B3", "=(B1-1.5)^2+ABS(B2-0.25)"}});
  auto m = solver::model_params(e, {{"objective", "B3"}, {"goal", "min"}, {"variables", "B1:B2"},
                                    {"method", "evolutionary"}, {"randomSeed", 7}});
  ASSERT_TRUE(m);
  const std::vector<double> lo{-2, -2}, hi{2, 2}, start{1, 1};
  const std::vector<uint8_t> flags{0, 0};
  std::vector<double> point;
  uint64_t used = 0;
  for (int run = 0; run < 2; ++run) {
    SolverEvaluator ev = solver::make_evaluator(WhatIfContext::from_document(*e.active_document()), *m, {}, 20000);
    // solve takes its bounds and integer flags directly here, so the model's own constraints play
    // no part.
    SolverResult r = solver::solve(ev, *m, m->goal, start, lo, hi, flags, 0);
    ASSERT_EQ(r.outcome.kind, EngineResult::Kind::Solved);
    if (run == 0) {
      point = r.outcome.point;
      used = ev.used;
    } else {
      EXPECT_EQ(r.outcome.point, point);  // bit for bit
      EXPECT_EQ(ev.used, used);
    }
  }
  // An integer variable with no integer in its bounds is refused before any evaluation.
  const std::vector<double> lo2{0.2, 0}, hi2{0.8, 1};
  const std::vector<uint8_t> int_flags{1, 0};
  SolverEvaluator ev = solver::make_evaluator(WhatIfContext::from_document(*e.active_document()), *m, {}, 20000);
  EXPECT_EQ(solver::solve(ev, *m, m->goal, start, lo2, hi2, int_flags, 0).outcome.kind,
            EngineResult::Kind::Infeasible);
  // No integer lies in [0.2, 0.8], so solve rejects the first variable without spending any
  // evaluation.
  EXPECT_EQ(ev.used, 0u);
  // The generator as published: the first output for state 0 after one step.
  solver::SplitMix64 g(0x2545F4914F6CDD1DULL);
  EXPECT_EQ(g.next(), 0xE220A8397B1DCDAFULL);
}

// ---- reports ----

TEST(SolverReports, AnswerAndLimitsThroughTheCommand) {
  Engine e;
  wyndor(e);
  // The text in A3 becomes the label of the objective cell B3 in the answer report.
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "A3"}, {"input", "Profit"}}));
  json p = wyndor_params("simplex");
  p["reports"] = {"answer", "limits"};
  auto r = e.run_command("data.solver", p);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["reports"], json({"Answer Report 1", "Limits Report 1"}));
  // Report sheets go in front of the model's sheet, so Sheet1 moves to index 2 and stays the
  // active sheet.
  ASSERT_EQ(book(e).sheets.size(), 3u);
  EXPECT_EQ(book(e).sheets[2]->name, "Sheet1");
  EXPECT_EQ(book(e).active_sheet, 2u);
  // The model's sheet keeps calculating after the sheets moved.
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B1"}, {"input", "1"}}));
  // Sheet1 is now index 2; B1 = 1 with B2 kept at 6 gives 3 + 30 = 33.
  EXPECT_NEAR(num(e, "B3", 2), 33, 1e-9);
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B1"}, {"input", "2"}}));
  // The saved names moved with their sheet and are now scoped to index 2.
  EXPECT_EQ(solver::read_name(book(e).names, 2, "solver_opt"), "Sheet1!$B$3");
  auto text = [&](size_t s, const char* cell) {
    auto c = *CellRef::parse(cell);
    return sheet(e, s).cell_value(c.row, c.col).display_text();
  };
  EXPECT_EQ(text(0, "A1"), "Tabryn Answer Report");
  EXPECT_EQ(text(0, "A2"), "Worksheet: Sheet1");
  EXPECT_EQ(text(0, "A4"), "Result: Solver found an optimal solution. All constraints are satisfied.");
  EXPECT_EQ(text(0, "A5"), "Engine: Simplex LP");
  EXPECT_EQ(text(0, "A7"), "Objective Cell (Max)");
  // Each row shows the cell, its label from A3, its value before the solve (0) and after it (36).
  EXPECT_EQ(text(0, "B9"), "$B$3");
  EXPECT_EQ(text(0, "C9"), "Profit");
  EXPECT_EQ(num(e, "D9", 0), 0);
  EXPECT_NEAR(num(e, "E9", 0), 36, 1e-9);
  EXPECT_EQ(text(0, "F13"), "Contin");
  EXPECT_EQ(text(0, "A16"), "Constraints");
  // Constraint rows begin at row 18 here. B1 = 2 is below 4, not binding, with slack 2. B4 = 12
  // meets its limit, binding, with slack 0.
  EXPECT_EQ(text(0, "E18"), "$B$1<=4");
  EXPECT_EQ(text(0, "F18"), "Not Binding");
  EXPECT_NEAR(num(e, "G18", 0), 2, 1e-9);
  EXPECT_EQ(text(0, "E19"), "$B$4<=12");
  EXPECT_EQ(text(0, "F19"), "Binding");
  EXPECT_EQ(num(e, "G19", 0), 0);
  EXPECT_EQ(text(1, "A1"), "Tabryn Limits Report");
  EXPECT_EQ(text(1, "B8"), "$B$1");
  // With B2 held at 6, B1 ranges from 0 to 2, and the objective at the upper limit is 36.
  EXPECT_NEAR(num(e, "E8", 1), 0, 1e-9);   // B1 down to 0 with B2 at 6
  EXPECT_NEAR(num(e, "G8", 1), 2, 1e-9);   // and up to 2
  EXPECT_NEAR(num(e, "H8", 1), 36, 1e-9);
  const Style& bold = book(e).styles.style(sheet(e, 0).cells.get(0, 0)->style);
  EXPECT_TRUE(bold.font.bold);
  EXPECT_EQ(sheet(e, 0).col_width(1), 110);
  // The reports belong to the command's one undo step.
  {
    Engine u;
    wyndor(u);
    json up = wyndor_params("simplex");
    up["reports"] = {"answer"};
    ASSERT_TRUE(u.run_command("data.solver", up));
    ASSERT_EQ(book(u).sheets.size(), 2u);
    ASSERT_TRUE(u.run_command("edit.undo", json::object()));
    EXPECT_EQ(book(u).sheets.size(), 1u);
    EXPECT_TRUE(book(u).names.empty());
    EXPECT_EQ(num(u, "B1"), 0);
  }

  // The command's result passed unchanged writes the next pair.
  json again = *r;
  again["reports"] = {"answer", "limits"};
  auto second = e.run_command("data.solverReport", again);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ((*second)["sheets"], json({"Answer Report 2", "Limits Report 2"}));
  EXPECT_EQ(book(e).sheets[4]->name, "Sheet1");
  EXPECT_EQ(book(e).sheets[2]->name, "Answer Report 2");
}

TEST(SolverReports, ReportCommandErrorsChangeNothing) {
  Engine e;
  fill(e, {{"B1", "1"}, {"B2", "2"}, {"B3", "=B1+B2"}});
  // The model is kept and saved with an integer constraint on B1. Maximizing B1 + B2 under B1:B2 ≤
  // 5 leaves both at 5.
  ASSERT_TRUE(e.run_command("data.solver", {{"objective", "B3"}, {"variables", "B1:B2"},
                                            {"constraints", {"B1:B2 <= 5", "B1 int"}}}));
  // The book is held as a shared pointer, so an unchanged pointer shows that a failed request
  // built no new book.
  const auto before = e.active_document()->book;
  struct Case {
    json params;
    const char* error;
  } cases[] = {
      {json::object(), "invalid parameters for `data.solverReport`: missing `reports` (answer, limits)"},
      {{{"reports", json::array()}}, "invalid parameters for `data.solverReport`: `reports` is empty (answer, limits)"},
      {{{"reports", {"limits"}}, {"method", "evolutionary"}},
       "The Limits report doesn't apply to models with integer or binary constraints."},
      {{{"reports", {"answer", "limits"}}, {"constraints", {"B1:B2 <= 5"}}, {"method", "evolutionary"}},
       "The Limits report is available for Simplex LP and GRG Nonlinear."},
      {{{"reports", {"answer"}}, {"model", 3}}, "invalid parameters for `data.solverReport`: `model` must be data.solver params"},
      {{{"reports", {"answer"}}, {"values", {{"B1 ", 1}}}}, "invalid parameters for `data.solverReport`: not a cell: `B1 `"},
      {{{"reports", {"answer"}}, {"values", {{"C1", 1}}}}, "invalid parameters for `data.solverReport`: `C1` is not a variable cell"},
      {{{"reports", {"answer"}}, {"values", {{"B1", "x"}}}}, "invalid parameters for `data.solverReport`: `values.B1` must be a number"},
      {{{"reports", {"answer"}}, {"values", 2}}, "invalid parameters for `data.solverReport`: `values` must map cells to numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto r = e.run_command("data.solverReport", c.params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_EQ(e.active_document()->book, before);
  }
  // "$B$1" names the same variable as B1; "original" falls back to the present values.
  auto ok = e.run_command("data.solverReport", {{"reports", {"answer"}}, {"values", {{"$B$1", 4}}},
                                                {"original", {{"B2", 9}}}, {"message", std::string(600, 'x')}});
  ASSERT_TRUE(ok) << ok.error().text();
  const Sheet& rep = sheet(e, 0);
  // The 600-character message is cut to 500 after the "Result: " prefix.
  EXPECT_EQ(rep.cell_value(3, 0).display_text().size(), std::string("Result: ").size() + 500);
  // Row 12 is the variable B1: its original is its present value 5, since only B2 was given, and
  // its final is the 4 passed as "$B$1".
  EXPECT_EQ(solver::number_of(rep.cell_value(12, 3)), 5);  // B1 original: its present value
  EXPECT_EQ(solver::number_of(rep.cell_value(12, 4)), 4);
  EXPECT_EQ(solver::number_of(rep.cell_value(13, 3)), 9);
  // The integer constraint on B1 marks its row "Integer".
  EXPECT_EQ(rep.cell_value(12, 5).display_text(), "Integer");
}

TEST(SolverReports, SlackAndStatus) {
  struct Case {
    const char* value;
    const char* status;
    double slack;
  } cases[] = {{"9.99999", "Binding", 0}, {"9.9", "Not Binding", std::fabs(9.9 - 10)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Engine e;
  fill(e, {{"B1", c.value}, {"B2", "=B1"}, {"B5", "=B1*1"}});
    // A report built from a model alone uses the present values; with one variable the first
    // constraint sits on zero-based row 16, one row above the Wyndor report's.
    auto r = e.run_command("data.solverReport",
                           {{"reports", {"answer"}},
                            {"model", {{"objective", "B2"}, {"variables", "B1"}, {"constraints", {"B5 <= 10", "B5 = 3"}}}}});
    ASSERT_TRUE(r) << r.error().text();
    const Sheet& rep = sheet(e, 0);
    EXPECT_EQ(rep.cell_value(16, 5).display_text(), c.status);
    EXPECT_EQ(solver::number_of(rep.cell_value(16, 6)), c.slack);
    EXPECT_EQ(rep.cell_value(17, 5).display_text(), "Binding");  // equality, whatever the value
  }
}

}  // namespace
}  // namespace tabryn
