// A growable text buffer with a fixed cap: writes that would pass the cap are refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tabryn {

class CappedText {
 public:
  static constexpr size_t kCap = 4194304;  // 4 MiB

  // Appends `s`; false (nothing appended) when it would pass the cap.
  bool write_str(std::string_view s);
  // Appends one character as UTF-8 (1 to 4 bytes), under the same rule.
  bool write_char(char32_t c);
  // Writes `templ` with each "{}" replaced by the next argument ("{{" and "}}" give braces), piece by
  // piece: each literal run and each argument is one write. Stops at the first refused piece,
  // keeping what was written before it.
  template <class... Args>
  bool write_fmt(std::string_view templ, const Args&... args) {
    const std::string texts[] = {std::string(), piece_text(args)...};
    return write_pieces(templ, texts + 1, sizeof...(Args));
  }

  const std::string& str() const noexcept { return buf_; }
  std::string take() && { return std::move(buf_); }
  size_t size() const noexcept { return buf_.size(); }

 private:
  bool write_pieces(std::string_view templ, const std::string* args, size_t count);
  static std::string piece_text(std::string_view s) { return std::string(s); }
  static std::string piece_text(const std::string& s) { return s; }
  static std::string piece_text(const char* s) { return std::string(s); }
  static std::string piece_text(char c) { return std::string(1, c); }
  template <class T>
    requires std::is_integral_v<T>
  static std::string piece_text(T v) {
    return std::to_string(v);
  }

  std::string buf_;
};

}  // namespace tabryn
