/*
 * Defines the CfRule copy, move and destructor members out of line, builds default icon-set
 * thresholds from the leading digit of a set name, and gives a style accessor. The accessor visits
 * the rule's variant and returns null for colour scales, data bars and icon sets, or the address
 * of the alternative's style member otherwise.
 */
#include "tabryn/model/cond_format.h"

#include <cmath>

namespace tabryn {

CfRule::CfRule(const CfRule&) = default;
CfRule::CfRule(CfRule&&) noexcept = default;
CfRule& CfRule::operator=(const CfRule&) = default;
CfRule& CfRule::operator=(CfRule&&) noexcept = default;
CfRule::~CfRule() = default;

std::vector<CfValueKind> cf::default_icon_thresholds(std::string_view set_name) {
  size_t n = 3;
  // A leading digit of 3 or less yields three thresholds, 4 yields four, and 5 or more yields
  // five; a name without a leading digit keeps three. The thresholds are round(100 * i / n), so n
  // = 3 gives 0, 33 and 67 percent.
  if (!set_name.empty() && set_name[0] >= '0' && set_name[0] <= '9') {
    const int d = set_name[0] - '0';
    n = d <= 3 ? 3 : d == 4 ? 4 : 5;
  }
  std::vector<CfValueKind> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.emplace_back(CfValueKind::Percent{std::round(100.0 * static_cast<double>(i) / static_cast<double>(n))});
  }
  return out;
}

std::vector<CfValueKind> CfRule::IconSet::default_thresholds(std::string_view set_name) {
  return cf::default_icon_thresholds(set_name);
}

namespace {
template <class V>
auto* style_of(V& v) noexcept {
  return std::visit(
      [](auto& r) {
        using R = std::remove_cvref_t<decltype(r)>;
        using Ptr = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>, const Style*, Style*>;
        if constexpr (std::is_same_v<R, CfRule::ColorScale> || std::is_same_v<R, CfRule::DataBar> ||
                      std::is_same_v<R, CfRule::IconSet>) {
          return Ptr{nullptr};
        } else {
          return Ptr{&r.style};
        }
      },
      v);
}
}  // namespace

const Style* CfRule::style() const noexcept { return style_of(v); }
Style* CfRule::style() noexcept { return style_of(v); }

}  // namespace tabryn
