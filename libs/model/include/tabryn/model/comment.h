// Notes, threaded comments and hyperlinks attached to cells. A sheet keeps at most one of each per
// cell, in the ordered maps `comments` and `hyperlinks` keyed by CellRef.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabryn {

// A note (threaded false, no replies) or a threaded comment with its replies.
struct Comment {
  std::string author;  // may be empty
  std::string text;
  std::vector<std::pair<std::string, std::string>> replies;  // (author, text), oldest first
  bool threaded = false;
  bool resolved = false;
  bool visible = false;            // a note that stays shown
  std::vector<std::string> dates;  // date-time texts: the comment first, then its replies
  bool operator==(const Comment&) const = default;
};

// A link on one cell; the text shown is the cell's own value.
struct Hyperlink {
  std::string target;  // web or mail address, a file, or a place in the workbook ("Sheet2!A1")
  std::optional<std::string> tooltip;
  bool external = false;  // target lies outside the workbook
  bool operator==(const Hyperlink&) const = default;
};

}  // namespace tabryn
