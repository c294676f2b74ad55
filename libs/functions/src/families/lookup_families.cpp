// The lookup, dynamic-array, information and database families in catalogue order, assembled once from
// their sub-family tables.
#include "tabryn/functions/families/lookup_families.h"

#include <string_view>
#include <vector>

#include "families/common.h"
#include "families/lookup_rows.h"

namespace tabryn::functions {

namespace fam {

// Builds four function tables, each by passing a fixed list of function names and that family's
// sub-family row tables to fam::assemble_family, which fills a vector of FunctionDef rows. The
// fam::*_parts functions tell each family which row tables to draw from. Each definitions_*
// function builds its vector once, on its first call, and then returns a span over that same
// vector on every call.
std::vector<std::span<const FunctionDef>> lookup_parts() { return {lookup_rows(), index_shape_rows()}; }
// Four tables feed the dynamic-array family. Their order here is the order in which they are
// passed to assemble_family, which the header ties to the order in which rows are looked up.
std::vector<std::span<const FunctionDef>> dynamic_parts() {
  return {filter_sort_rows(), array_build_rows(), groupby_rows(), pivotby_rows()};
}
std::vector<std::span<const FunctionDef>> information_parts() { return {information_rows(), logical_rows()}; }
std::vector<std::span<const FunctionDef>> database_parts() { return {database_rows()}; }

}  // namespace fam

namespace {

// These are the exact names and order that assemble_family is given for the lookup family. Each
// order list is only read here, and only by its own family's builder.
constexpr std::string_view kLookupOrder[] = {
    "VLOOKUP", "HLOOKUP", "LOOKUP", "MATCH", "XLOOKUP", "XMATCH", "INDEX", "ROWS", "COLUMNS", "TRANSPOSE", "ADDRESS",
};

constexpr std::string_view kDynamicOrder[] = {
    "FILTER", "SORT", "SORTBY", "UNIQUE", "SEQUENCE", "RANDARRAY", "VSTACK", "HSTACK", "TOROW", "TOCOL",
    "WRAPROWS", "WRAPCOLS", "TAKE", "DROP", "CHOOSEROWS", "CHOOSECOLS", "EXPAND", "GROUPBY", "PIVOTBY",
};

constexpr std::string_view kInformationOrder[] = {
    "ISBLANK", "ISERR", "ISERROR", "ISNA", "ISNUMBER", "ISTEXT", "ISNONTEXT", "ISLOGICAL", "ISEVEN", "ISODD",
    "TYPE", "ERROR.TYPE", "NA", "N", "INFO", "AND", "OR", "XOR", "NOT", "TRUE", "FALSE", "IF", "IFS", "IFERROR",
    "IFNA", "SWITCH", "CHOOSE", "HYPERLINK", "ENCODEURL", "WEBSERVICE", "FILTERXML", "CUBEKPIMEMBER",
    "CUBEMEMBER", "CUBEMEMBERPROPERTY", "CUBERANKEDMEMBER", "CUBESET", "CUBESETCOUNT", "CUBEVALUE",
};

constexpr std::string_view kDatabaseOrder[] = {
    "DSUM", "DAVERAGE", "DCOUNT", "DCOUNTA", "DGET", "DMAX", "DMIN", "DPRODUCT", "DSTDEV", "DSTDEVP", "DVAR", "DVARP",
};

}  // namespace

// The lambda runs once, to initialise the function-local static, and C++ makes that initialisation
// thread-safe. The returned span points into that static vector and stays valid for the rest of
// the program. The parts vector is a temporary that holds only spans over the sub-family tables.
std::span<const FunctionDef> definitions_lookup() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::lookup_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kLookupOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_dynamic() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::dynamic_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kDynamicOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_information() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::information_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kInformationOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_database() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::database_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kDatabaseOrder, parts, out);
    return out;
  }();
  return rows;
}

}  // namespace tabryn::functions
