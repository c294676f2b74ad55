// Styles, comments and hyperlinks as JSON values in command replies: the workbook file's own
// record forms, keys in ascending byte order.
#pragma once

#include <nlohmann/json.hpp>

#include "tabryn/model/comment.h"
#include "tabryn/model/style.h"

namespace tabryn::reply {

nlohmann::json style_json(const Style& s);
nlohmann::json comment_json(const Comment& c);
nlohmann::json hyperlink_json(const Hyperlink& h);

}  // namespace tabryn::reply
