// "insert.picture": a picture floating over the cells or placed inside one. The bytes are stored as
// they came; only a cell picture is decoded once, to prove it fits the memory budget.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmd/insert_commands.h"
#include "tabryn/core/picture.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::insert {

namespace {

// Byte limits: 67,108,864 (64 MiB) for a floating picture and 16,777,216 (16 MiB) for a cell
// picture, matching the refusal messages in insert_picture. The pixel and side limits apply only
// to cell pictures.
constexpr std::string_view kCommand = "insert.picture";
constexpr uint64_t kMaxFloatingBytes = 67'108'864;
constexpr uint64_t kMaxCellBytes = 16'777'216;
constexpr uint64_t kMaxCellPixels = 16'000'000;
constexpr uint32_t kMaxCellSide = 8'192;
// The size assumed for a floating picture whose header gives no dimensions.
constexpr uint32_t kFallbackWidth = 320;
constexpr uint32_t kFallbackHeight = 240;
// The widest default width of a floating picture; wider pictures are scaled down and keep their
// aspect ratio.
constexpr float kMaxDefaultWidth = 640.0f;
constexpr std::string_view kNotAPicture = "choose a valid PNG or JPEG picture";
constexpr std::string_view kPixelLimits = "cell pictures are limited to 8192 pixels per side and 16 million pixels";
constexpr std::string_view kProtectedCell = "The cell you're trying to change is on a protected sheet.";

// Every refusal is an invalid-parameter error tagged with this command's name.
CmdError refuse(std::string_view message) { return CmdError::invalid_params(kCommand, message); }

// A whole regular file of at most `limit` bytes. Opened without blocking, so a FIFO or a device
// never hangs the engine, and sized before anything is read.
std::expected<std::vector<uint8_t>, CmdError> read_picture_file(const std::string& path, uint64_t limit,
                                                                std::string_view too_large) {
  // A failed system call is reported as the path followed by the errno text. An oversize file
  // instead gets the caller's `too_large` refusal.
  auto failed = [&](std::string_view why) { return std::unexpected(CmdError::message(path + ": " + std::string(why))); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed(std::strerror(errno));
  // Closes the descriptor on every return below, the error returns included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(std::strerror(errno));
  // The size check and the read loop both rely on st_size, so anything other than a regular file
  // is refused first.
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  // Checked before allocating, so an oversize file never gets a buffer of its size.
  if (static_cast<uint64_t>(st.st_size) > limit) return std::unexpected(refuse(too_large));
  std::vector<uint8_t> out(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // read may return fewer bytes than asked, so this loops until the buffer is full. A file that
  // grew after fstat is read only up to its earlier size.
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    // A read interrupted by a signal is retried instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(std::strerror(errno));
    if (n == 0) break;  // the file shrank while it was read
    got += static_cast<size_t>(n);
  }
  // Drops the unfilled tail when the file shrank, so the result holds exactly the bytes read.
  out.resize(got);
  return out;
}

// The picture's bytes: `base64` first, else the file at `path`; nothing when neither is given.
std::expected<std::optional<std::vector<uint8_t>>, CmdError> picture_bytes(const nlohmann::json& p, uint64_t limit,
                                                                           std::string_view too_large) {
  // When both are given, `base64` wins and `path` is ignored. The limit applies to the decoded
  // size, so a 20 MiB payload that decodes to about 15 MiB passes the 16 MiB cell limit.
  if (auto text = params::get_str(p, "base64")) {
    auto decoded = engine::decode_base64_payload(*text);
    if (!decoded) return std::unexpected(refuse("invalid base64"));
    if (decoded->size() > limit) return std::unexpected(refuse(too_large));
    return std::vector<uint8_t>(decoded->begin(), decoded->end());
  }
  if (auto path = params::get_str(p, "path")) {
    auto read = read_picture_file(*path, limit, too_large);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(*read);
  }
  // Having no source is not an error here: insert_picture answers it by asking the UI for a
  // picture.
  return std::nullopt;
}

Reply float_picture(Engine& engine, const nlohmann::json& params, std::vector<uint8_t> bytes) {
  // Only bytes that really are a picture are embedded: anything readable could otherwise ride along
  // in the workbook.
  const auto format = picture::sniff(bytes);
  if (!format) return std::unexpected(refuse(kNotAPicture));
  // A `mime` parameter overrides the type derived from the sniffed format, and any format sniff
  // recognises is accepted.
  std::string mime = params::get_str(params, "mime").value_or(std::string(picture::mime_of(*format)));
  const auto [w, h] = picture::header_size(bytes).value_or(std::pair{kFallbackWidth, kFallbackHeight});
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // The sheet and the new object id are read before the commit, so the image goes on the sheet
  // that was active when the command started.
  const size_t sheet = doc->book->active_sheet;
  const uint32_t id = doc->book->next_object_id();
  auto at = params::resolve_cell(engine, params, "at", sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  // Scale is at most 1, so only pictures wider than 640 shrink. A 1280 by 960 picture gets 0.5 and
  // a default size of 640 by 480, while a 200-wide one keeps its size. Taking the max with 1 keeps
  // a zero width from dividing by zero.
  const float scale = std::min(kMaxDefaultWidth / std::max(static_cast<float>(w), 1.0f), 1.0f);
  // Explicit `width` and `height` each replace their scaled default on their own, so giving only
  // one does not keep the aspect ratio. Without `at`, the anchor is the active cell.
  Image image{.id = id,
              .anchor = {.cell = at->value_or(doc->selection.active),
                         .width = static_cast<float>(params::get_number(params, "width").value_or(float(w) * scale)),
                         .height = static_cast<float>(params::get_number(params, "height").value_or(float(h) * scale)),
                         .mode = params::parse_anchor_mode(params).value_or(AnchorMode::MoveOnly)},
              .data = SharedBytes(std::move(bytes)),
              .mime = std::move(mime),
              .alt = params::get_str(params, "alt").value_or("")};
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->images.push_back(std::move(image));
    return nlohmann::json{{"image", id}};
  });
}

// The checks a picture must pass before it goes into a cell; gives its MIME type.
std::expected<std::string_view, CmdError> accept_cell_picture(std::span<const uint8_t> bytes) {
  // Unlike a floating picture, only PNG and JPEG pass, and the dimensions come from
  // library_header_size rather than header_size.
  const auto format = picture::sniff(bytes);
  if (!format) return std::unexpected(refuse(kNotAPicture));
  if (*format != picture::Format::Png && *format != picture::Format::Jpeg) {
    return std::unexpected(refuse("cell pictures support PNG and JPEG"));
  }
  auto size = picture::library_header_size(bytes, *format);
  if (!size) return std::unexpected(refuse("invalid image dimensions"));
  const auto [w, h] = *size;
  // The product is taken in 64 bits so two 32-bit sides cannot overflow. Each side may reach 8192,
  // but the area may not exceed 16,000,000: 4000 by 4000 passes exactly, while 8192 by 8192 is
  // refused.
  if (w == 0 || h == 0 || w > kMaxCellSide || h > kMaxCellSide || uint64_t(w) * h > kMaxCellPixels) {
    return std::unexpected(refuse(kPixelLimits));
  }
  // A full decode proves the picture is readable. Only the original bytes are stored afterwards.
  if (!picture::decode(bytes, *format)) {
    return std::unexpected(refuse("picture cannot be decoded within the 64 MiB limit"));
  }
  return picture::mime_of(*format);
}

Reply cell_picture(Engine& engine, const nlohmann::json& params, std::vector<uint8_t> bytes) {
  // The bytes are checked before the workbook, so bad bytes are reported even when no document is
  // open.
  auto mime = accept_cell_picture(bytes);
  if (!mime) return std::unexpected(std::move(mime.error()));
  const Document* doc = engine.active_document();
  const Sheet* s = doc ? doc->book->sheet(doc->book->active_sheet) : nullptr;
  if (!s) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  CellRef target = doc->selection.active;
  // `at` is parsed as a plain address on the active sheet, unlike float_picture, which goes
  // through resolve_cell.
  if (auto at = params::get_str(params, "at")) {
    auto parsed = CellRef::parse(*at);
    if (!parsed) return std::unexpected(refuse("invalid cell address"));
    target = *parsed;
  }
  // A picture aimed inside a merged area goes to the merge's start cell, and the protection check
  // below applies to that cell.
  if (auto merged = s->merge_at(target.row, target.col)) target = merged->start;
  // Refused only when all three hold: the sheet is protected, the cell's effective style is
  // locked, and no unlocked range makes the cell editable.
  if (s->protection && doc->book->styles.style(s->effective_style(target.row, target.col)).protection.locked &&
      !commit::check_cell_editable(*s, target.row, target.col, doc->unlocked_ranges)) {
    return std::unexpected(CmdError::message(std::string(kProtectedCell)));
  }
  auto pic = std::make_shared<const CellPicture>(
      CellPicture{.data = SharedBytes(std::move(bytes)), .mime = std::string(*mime),
                  .alt = params::get_str(params, "alt").value_or("")});
  return engine.commit([&](EditTx& tx) -> Reply {
    auto ws = tx.sheet_mut(sheet);
    if (!ws) return std::unexpected(std::move(ws.error()));
    (*ws)->set_cell_picture(target.row, target.col, std::move(pic));
    tx.changed.push_back({sheet, target.row, target.col});
    // Rows are 0-based internally, so row index 4 is reported as 5 in the address.
    return nlohmann::json{{"cell", core::column_letters(target.col) + std::to_string(target.row + 1)},
                          {"placement", "cell"}};
  });
}

}  // namespace

Reply insert_picture(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // Placement defaults to a floating picture. Any word other than the two is refused before any
  // bytes are read.
  const std::string placement = params::get_str(params, "placement").value_or("overCells");
  if (placement != "cell" && placement != "overCells") {
    return std::unexpected(refuse("placement must be cell or overCells"));
  }
  const bool in_cell = placement == "cell";
  // The byte limit follows the placement, so a 20 MiB picture can float but cannot go into a cell.
  auto bytes = in_cell ? picture_bytes(params, kMaxCellBytes, "cell pictures must be at most 16 MiB")
                       : picture_bytes(params, kMaxFloatingBytes, "image larger than 64 MB");
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // With neither `base64` nor `path`, nothing is committed: the UI is asked to let the user pick a
  // picture, and the reply is null.
  if (!*bytes) {
    engine.ui_requests.push_back({"insertPicture", {{"placement", placement}}});
    return nullptr;
  }
  return in_cell ? cell_picture(engine, params, std::move(**bytes)) : float_picture(engine, params, std::move(**bytes));
}

}  // namespace tabryn::cmd::insert
