// Base64 for whole files inside command parameters and replies.
#include "tabryn/engine/files/base64.h"

#include <array>
#include <cstdint>

namespace tabryn::engine {

namespace {

// Holds the 64 symbols in value order, so a symbol's index is its six-bit value. Both the encoder
// and the decode table below are built from this order.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps every byte to its six-bit value. A byte that invalidates the payload maps to -1, and a byte
// the decoder skips maps to -2.
constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  // Skipped wherever they stand: tab, line feed, form feed, carriage return, space and "=".
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' ', '='}) t[c] = -2;
  return t;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

// Each full group of three bytes becomes four symbols. For example, "Man" (0x4D 0x61 0x6E) gives v
// = 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Every group of three bytes, including a partial last group, takes four symbols; for example, 4
  // bytes reserve (6 / 3) * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  // A tail of one or two bytes is padded with zero bits. One byte gives two symbols plus "==", so
  // "M" encodes as "TQ==". Two bytes give three symbols plus "=".
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> decode_base64_payload(std::string_view text) {
  // For a data URL, everything up to the first comma is dropped, so only the text after the comma
  // is decoded.
  if (text.starts_with("data:")) {
    if (const size_t comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    const int8_t d = kDecode[static_cast<unsigned char>(ch)];
    if (d == -2) continue;
    // Any byte outside the alphabet and outside the skipped set rejects the whole payload. The
    // caller gets nothing, not the bytes decoded so far.
    if (d < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(d);
    bits += 6;
    // A byte is emitted whenever eight bits are pending. Fewer than eight bits left at the end are
    // dropped: "TQ" yields 12 bits, which give the byte "M" with 4 bits unused.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace tabryn::engine
