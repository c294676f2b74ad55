// Formula text between the engine's canonical form and the form stored in files: future-function
// prefixes, "_xlpm." on LET and LAMBDA parameters, and the operators "@", "#" and the trim ranges
// written as the calls SINGLE, ANCHORARRAY and TRIMRANGE. Neither direction fails: text that does
// not parse passes through (without a leading "=").
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tabryn {
class Expr;
struct Formula;
}  // namespace tabryn

namespace tabryn::xlsx {

// Engine text to file text (no leading "=" in the result).
std::string formula_to_file(std::string_view text);
// The same for a stored cell formula, working on its parsed tree when it holds one; a formula that
// does not parse is written exactly as stored.
std::string cell_formula_to_file(const Formula& formula);
// File text to engine text; the parser drops the function prefixes, this drops "_xlpm.".
std::string formula_from_file(std::string_view text);
// The tree with every LET and LAMBDA parameter, and every use of one in scope, renamed "_xlpm."
// plus the name. Walks without recursion.
// `scope` holds the parameter names already in force at the root (usually none).
Expr prefix_lambda_parameters(Expr tree, std::span<const std::string> scope = {});
// The text without a leading "_xlpm." (ASCII case ignored).
std::string strip_parameter_prefix(std::string_view text);
// The file-form rewrite and printing of an already parameter-prefixed tree.
std::string expr_to_file_text(Expr tree);

}  // namespace tabryn::xlsx
