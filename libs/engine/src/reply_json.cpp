// JSON values of styles, comments and hyperlinks for replies, from the workbook file's record
// writers so that a reply and a saved file never disagree on a record's form.
#include "reply_json.h"

#include "tabryn/jsonfmt/records.h"

namespace tabryn::reply {

nlohmann::json style_json(const Style& s) { return json::to_json_value<Style>(s); }
nlohmann::json comment_json(const Comment& c) { return json::to_json_value<Comment>(c); }
nlohmann::json hyperlink_json(const Hyperlink& h) { return json::to_json_value<Hyperlink>(h); }

}  // namespace tabryn::reply
