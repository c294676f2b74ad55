// Styles, comments and hyperlinks as JSON values in command replies. These follow the workbook
// file's forms; once the workbook file's record writers offer in-memory values, these delegate to
// them so there is one copy of each form.
#pragma once

#include <nlohmann/json.hpp>

#include "tabryn/model/comment.h"
#include "tabryn/model/style.h"

namespace tabryn::reply {

nlohmann::json color_json(const Color& c);
nlohmann::json style_json(const Style& s);
nlohmann::json comment_json(const Comment& c);
nlohmann::json hyperlink_json(const Hyperlink& h);

}  // namespace tabryn::reply
