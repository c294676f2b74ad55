// The financial family's table: catalogue order, categories, argument kinds and its place among the
// families; and the date family's interval rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "families_support.h"
#include "tabryn/functions/families/family_tables.h"
#include "tabryn/functions/families/financial.h"
#include "tabryn/functions/families/lookup_families.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::testing {
namespace {

// kOrder is the exact row order expected from definitions_financial(), compared index by index
// below, so a new financial function must be inserted here at the same position as in the table.
constexpr std::string_view kOrder[] = {
    "PMT", "IPMT", "PPMT", "PV", "FV", "NPER", "RATE", "CUMIPMT", "CUMPRINC", "NPV", "XNPV", "IRR", "XIRR",
    "MIRR", "FVSCHEDULE", "EFFECT", "NOMINAL", "ISPMT", "PDURATION", "RRI", "DOLLARDE", "DOLLARFR", "SLN", "SYD",
    "DB", "DDB", "VDB", "AMORLINC", "AMORDEGRC", "ACCRINT", "ACCRINTM", "COUPDAYBS", "COUPDAYS", "COUPDAYSNC",
    "COUPNCD", "COUPPCD", "COUPNUM", "DISC", "PRICEDISC", "YIELDDISC", "INTRATE", "RECEIVED", "TBILLPRICE",
    "TBILLYIELD", "TBILLEQ", "PRICEMAT", "YIELDMAT", "PRICE", "YIELD", "DURATION", "MDURATION", "ODDFPRICE",
    "ODDFYIELD", "ODDLPRICE", "ODDLYIELD", "EUROCONVERT",
};

TEST(FinancialTable, RowsInCatalogueOrder) {
  const auto rows = definitions_financial();
  // ASSERT rather than EXPECT stops the test on a size mismatch, so the indexed loop never reads
  // past either array.
  ASSERT_EQ(rows.size(), std::size(kOrder));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(std::string(kOrder[i]));
    EXPECT_EQ(rows[i].name, kOrder[i]);
    EXPECT_FALSE(rows[i].is_volatile);
    EXPECT_EQ(rows[i].flags, 0);
    // EUROCONVERT is the one row filed under AddIn; every other financial row must carry
    // Category::Financial.
    EXPECT_EQ(rows[i].category, rows[i].name == "EUROCONVERT" ? Category::AddIn : Category::Financial);
  }
  // A second call must hand back the same storage, so the table has to be built once and returned
  // as a view rather than rebuilt on each call.
  EXPECT_EQ(definitions_financial().data(), rows.data());
}

TEST(FinancialTable, ArgumentKinds) {
  constexpr auto W = ArgKind::Whole;
  constexpr auto S = ArgKind::Scalar;
  struct Case {
    std::string_view name;
    std::vector<ArgKind> kinds;  // the first positions; the last repeats
  };
  // NPV lists four kinds so that kind_at(3), past the first value, shows the repeating Whole kind;
  // PMT and ODDFYIELD are all Scalar up to their last position.
  const Case cases[] = {
      {"NPV", {S, W, W, W}},  {"XNPV", {S, W, W}}, {"IRR", {W, S}},   {"XIRR", {W, W, S}},
      {"MIRR", {W, S, S}},    {"FVSCHEDULE", {S, W}}, {"PMT", {S, S, S, S, S}}, {"ODDFYIELD", {S, S, S, S, S, S, S, S, S}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionDef* def = registry().find(c.name);
    ASSERT_NE(def, nullptr);
    // The streamed index names the failing argument position in the message.
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(def->kind_at(i), c.kinds[i]) << i;
  }
  // Counts rows with at least one Whole position; the break keeps each row to a single count.
  size_t whole_rows = 0;
  for (const FunctionDef& def : definitions_financial()) {
    // The cap of nine keeps the scan finite for rows whose max_args is kUnboundedArgs, such as
    // NPV, and still covers ODDFYIELD's nine positions.
    for (size_t i = 0; i < def.max_args && i < 9; ++i) {
      if (def.kind_at(i) == ArgKind::Whole) {
        ++whole_rows;
        break;
      }
    }
  }
  // Six is exactly the range-taking rows listed above (NPV, XNPV, IRR, XIRR, MIRR, FVSCHEDULE), so
  // giving any other financial row a Whole argument breaks this count.
  EXPECT_EQ(whole_rows, 6u);
}

// Registration order: ... lookup, dynamic arrays, financial, information ...
TEST(FinancialTable, SitsBetweenDynamicArraysAndInformation) {
  const auto entries = registry().entries();
  // The position is a pointer difference, which relies on find returning a pointer into the same
  // array that entries() views.
  const auto position = [&](std::string_view name) {
    return registry().find(name) - entries.data();
  };
  const auto dynamic = definitions_dynamic();
  const auto information = definitions_information();
  // The first financial row, PMT, must sit directly after the last dynamic-array row.
  EXPECT_EQ(position("PMT"), position(dynamic.back().name) + 1);
  // EUROCONVERT closes the financial family, and the information family must start right after it.
  EXPECT_EQ(position(information.front().name), position("EUROCONVERT") + 1);
}

TEST(FinancialTable, PublishedRows) {
  struct Case {
    std::string_view name;
    std::string_view signature;
    std::string_view description;
    size_t min_args;
    size_t max_args;
    Category category;
  };
  // The last two cases are date rows; signature and description strings are compared byte for
  // byte, so any wording change to the published text must be mirrored here.
  const Case cases[] = {
      {"PMT", "PMT(rate, nper, pv, [fv], [type])",
       "Periodic payment for a loan or annuity with constant payments and rate.", 3, 5, Category::Financial},
      {"NPV", "NPV(rate, value1, [value2], ...)", "Net present value of periodic cash flows at a discount rate.", 2,
       kUnboundedArgs, Category::Financial},
      {"ACCRINT", "ACCRINT(issue, first_interest, settlement, rate, par, frequency, [basis], [calc_method])",
       "Accrued interest of a security paying periodic interest.", 6, 8, Category::Financial},
      {"SYD", "SYD(cost, salvage, life, per)", "Sum-of-years'-digits depreciation for a period.", 4, 4,
       Category::Financial},
      {"ODDLYIELD", "ODDLYIELD(settlement, maturity, last_interest, rate, pr, redemption, frequency, [basis])",
       "Yield of a security with an odd last period.", 7, 8, Category::Financial},
      {"EUROCONVERT", "EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])",
       "Converts between the euro and the former euro member currencies at the fixed rates.", 3, 5,
       Category::AddIn},
      {"DATEDIF", "DATEDIF(start_date, end_date, unit)",
       "Counts whole years, months or days between two dates. unit: Y, M, D, MD, YM or YD.", 3, 3,
       Category::DateTime},
      {"WORKDAY.INTL", "WORKDAY.INTL(start_date, days, [weekend], [holidays])",
       "Returns the date a number of working days away with a custom weekend.", 2, 4, Category::DateTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionDef* def = registry().find(c.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->signature, c.signature);
    EXPECT_EQ(def->description, c.description);
    EXPECT_EQ(def->min_args, c.min_args);
    EXPECT_EQ(def->max_args, c.max_args);
    EXPECT_EQ(def->category, c.category);
  }
}

TEST(DateIntervalRows, FollowDaysInTheDateFamily) {
  const std::vector<std::string_view> tail = {"DATEDIF", "DATEVALUE", "TIMEVALUE", "DAYS", "DAYS360",
                                              "NETWORKDAYS", "NETWORKDAYS.INTL", "WORKDAY", "WORKDAY.INTL",
                                              "YEARFRAC"};
  const auto rows = definitions_date();
  // The date family has 25 rows, and the ten interval names fill indices 15 to 24, the end of the
  // table.
  ASSERT_EQ(rows.size(), 25u);
  for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(rows[15 + i].name, tail[i]);
  // The holidays are taken whole.
  EXPECT_EQ(registry().find("NETWORKDAYS")->kind_at(2), ArgKind::Whole);
  // NETWORKDAYS.INTL puts the weekend argument at index 2 as a Scalar, which moves its holidays to
  // index 3.
  EXPECT_EQ(registry().find("NETWORKDAYS.INTL")->kind_at(2), ArgKind::Scalar);
  EXPECT_EQ(registry().find("NETWORKDAYS.INTL")->kind_at(3), ArgKind::Whole);
}

}  // namespace
}  // namespace tabryn::functions::testing
