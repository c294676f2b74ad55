// Keeping passwords out of the error lines the run subcommand prints.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tabryn::cli {

// `text` with each occurrence of a secret parameter's string value (a member whose name holds
// "password" or "passphrase", at any depth) that stands as a word of its own replaced by "***", so
// error lines never echo one. A word of its own is bounded by characters other than letters and
// digits, or by the text's ends: a secret inside a longer word is not the secret echoed, and masking
// it would garble the message. Longer secrets are masked first.
std::string mask_secrets(std::string text, const nlohmann::json& params);

}  // namespace tabryn::cli
