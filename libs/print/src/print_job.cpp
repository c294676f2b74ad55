// The job's PDF goes to a private temporary file that lp reads; the file never outlives the call.
#include "tabryn/print/print_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "child_process.h"
#include "submit.h"

namespace tabryn::print {
namespace {

// mkostemps replaces the six X characters in place with random ones. The suffix length tells it to
// leave ".pdf" alone, so the path keeps the template's length.
constexpr std::string_view kTempName = "tabryn-print-XXXXXX.pdf";
constexpr int kTempSuffixLength = 4;  // ".pdf" after the six random characters

std::string system_error(int err, const std::string& path) {
  return fmt::format("{} at path \"{}\"", std::strerror(err), path);
}

// mkostemps creates the file with O_EXCL and mode 0600, so no other user can read the document or
// swap the file before lp opens it.
std::expected<std::string, std::string> write_temp_pdf(std::string_view pdf) {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp, so path is never empty when back() is read below.
  std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  // A TMPDIR of "/var/tmp" becomes "/var/tmp/tabryn-print-XXXXXX.pdf"; one that already ends in
  // '/' gets no second slash.
  if (path.back() != '/') path += '/';
  path += kTempName;
  // path.data() is written through, so after success path holds the real file name that lp is
  // given.
  int fd = ::mkostemps(path.data(), kTempSuffixLength, O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error(errno, path));
  size_t done = 0;
  while (done < pdf.size()) {
    ssize_t n = ::write(fd, pdf.data() + done, pdf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns zero sets no errno, so EIO is reported for it.
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(system_error(err, path));
    }
    done += static_cast<size_t>(n);
  }
  // A failing close counts as a failed write: the file is removed and the error is returned with
  // its path.
  if (::close(fd) != 0 && errno != EINTR) {
    int err = errno;
    ::unlink(path.c_str());
    return std::unexpected(system_error(err, path));
  }
  return path;
}

// Once the file exists, every return from print_pdf_within unlinks it, whether lp succeeded,
// failed or timed out.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() { ::unlink(path.c_str()); }
};

// Maps a duplex mode to the value of lp's sides option. nullopt means no sides option is passed,
// so the printer's own setting applies.
std::optional<std::string_view> sides_value(DuplexMode duplex) {
  if (duplex == DuplexMode::OneSided) return "one-sided";
  if (duplex == DuplexMode::LongEdge) return "two-sided-long-edge";
  if (duplex == DuplexMode::ShortEdge) return "two-sided-short-edge";
  return std::nullopt;  // PrinterDefault, or any other byte
}

}  // namespace

// Builds the argument vector in a fixed order. Each value is its own element and no shell runs, so
// quotes or semicolons in a title or printer name reach lp verbatim.
std::vector<std::string> lp_arguments(const PrintJob& job, std::string_view file) {
  std::vector<std::string> args;
  // An empty or absent printer name passes no -d, so lp uses its default destination.
  if (job.printer && !job.printer->empty()) {
    args.push_back("-d");
    args.push_back(*job.printer);
  }
  args.push_back("-n");
  // Copies are clamped to [1, kMaxCopies]: 0 becomes 1, and a value above kMaxCopies becomes
  // kMaxCopies.
  args.push_back(std::to_string(std::clamp<uint32_t>(job.copies, 1, kMaxCopies)));
  args.push_back("-o");
  args.push_back(job.collate ? "collate=true" : "collate=false");
  if (auto sides = sides_value(job.duplex)) {
    args.push_back("-o");
    args.push_back(fmt::format("sides={}", *sides));
  }
  args.push_back("-o");
  // Only ShrinkToFit asks for fit-to-page; every other scaling value sends print-scaling=none.
  args.push_back(job.scaling == Scaling::ShrinkToFit ? "fit-to-page" : "print-scaling=none");
  if (job.grayscale) {
    args.push_back("-o");
    args.push_back("print-color-mode=monochrome");
  }
  args.push_back("-t");
  args.push_back(job.title);
  // "--" ends lp's options, so the file path that follows is always read as a file.
  args.push_back("--");
  args.emplace_back(file);
  return args;
}

namespace detail {

// The PDF is written first and lp runs second. Each outcome maps to one text: a receipt on
// success, and otherwise the write error, the spawn error, the time-out text, lp's own message or
// kJobRefused.
std::expected<std::string, std::string> print_pdf_within(std::string_view pdf, const PrintJob& job,
                                                         std::chrono::milliseconds timeout) {
  auto file = write_temp_pdf(pdf);
  if (!file) return std::unexpected(fmt::format("the print job could not be written: {}", file.error()));
  RemoveOnExit remove{*file};
  std::vector<std::string> argv{"lp"};
  for (auto& a : lp_arguments(job, *file)) argv.push_back(std::move(a));
  // No variables are set, so lp gets the program's environment without the print test switches.
  auto ran = run_child(argv, {.timeout = timeout, .set_env = {}});
  if (!ran) return std::unexpected(fmt::format("the print spooler is not available: {}", ran.error()));
  // A time-out wins over any exit code, because the child was killed and its status says nothing
  // about the job.
  if (ran->timed_out) return std::unexpected(std::string(kSubmitTimedOut));
  if (ran->exit_code == 0) return clean_text(ran->out);
  // On failure, lp's standard error is preferred. Standard output is used only when standard error
  // is blank after trimming, and kJobRefused only when both are blank.
  if (std::string err = clean_text(ran->err); !err.empty()) return std::unexpected(std::move(err));
  if (std::string out = clean_text(ran->out); !out.empty()) return std::unexpected(std::move(out));
  return std::unexpected(std::string(kJobRefused));
}

}  // namespace detail

// The public entry point uses the fixed kSubmitTimeout; tests call print_pdf_within to choose a
// shorter one.
std::expected<std::string, std::string> print_pdf(std::string_view pdf, const PrintJob& job) {
  return detail::print_pdf_within(pdf, job, kSubmitTimeout);
}

}  // namespace tabryn::print
