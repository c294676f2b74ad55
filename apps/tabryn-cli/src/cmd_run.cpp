// run: engine commands from the command line and from script files applied to one workbook, each
// result reported, then an optional save and range prints.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"
#include "runner.h"
#include "script.h"
#include "secret_mask.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/io.h"

namespace tabryn::cli {

namespace {

// Writes the bytes as given, with no newline added.
void write_stderr(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

// The whole script as UTF-8 text, or the reason it cannot be had.
std::expected<std::string, std::string> read_script(const std::string& path) {
  // Opened in binary mode so the bytes arrive unaltered; they are checked as UTF-8 only once the
  // whole file is read.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  // The file is read in 64 KiB chunks through this stack buffer.
  char buf[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // The size is checked before appending, so the text never grows past io::kMaxFileBytes, and
    // the file is closed on this early return too.
    if (text.size() + n > io::kMaxFileBytes) {
      std::fclose(f);
      return std::unexpected(std::string("files larger than 2 GB aren't supported"));
    }
    text.append(buf, n);
  }
  // A zero from fread means either end of file or an error, and ferror tells which. errno is saved
  // before fclose, which may change it.
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return std::unexpected(std::string(std::strerror(err)));
  if (!core::utf8_valid(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace

Outcome cmd_run(Args args) {
  static constexpr std::string_view kValues[] = {"in", "sample", "cmd", "script", "out", "print", "sheet"};
  static constexpr std::string_view kFlags[] = {"quiet", "csv", "formulas"};
  auto parsed = parse_args(args, kValues, kFlags);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->positionals.empty()) return std::unexpected("unexpected argument `" + parsed->positionals[0] + "`");

  const auto in = parsed->value("in");
  const auto sample = parsed->value("sample");
  // --in and --sample exclude each other; with neither, a new workbook is made.
  if (in && sample) return std::unexpected(std::string("give --in or --sample, not both"));
  std::unique_ptr<Engine> engine;
  if (sample) {
    engine = std::make_unique<Engine>();
    auto r = run_command(*engine, "file.new", nlohmann::json{{"sample", *sample}});
    if (!r) return std::unexpected(r.error());
  } else if (in) {
    auto opened = open_file(*in);
    if (!opened) return std::unexpected(opened.error());
    engine = std::move(*opened);
  } else {
    engine = new_engine_with_workbook();
  }

  const bool quiet = parsed->has_flag("quiet");
  size_t step = 0;
  std::vector<ScriptCommand> batch;
  // The values are walked in command-line order, so --cmd and --script options run interleaved as
  // given. Other options are skipped, and the batch is cleared for each option.
  for (const auto& [name, value] : parsed->values) {
    batch.clear();
    if (name == "cmd") {
      auto cmd = parse_json_command(value);
      if (!cmd) return std::unexpected(cmd.error());
      // An empty result carries no command and is skipped without using a step.
      if (*cmd) {
        (*cmd)->origin = "--cmd";
        batch.push_back(std::move(**cmd));
      }
    } else if (name == "script") {
      auto text = read_script(value);
      if (!text) return std::unexpected(value + ": " + text.error());
      const auto lines = script_lines(*text);
      // Every line of a script is parsed before any of its commands runs, so a bad line stops the
      // command before that script's first step. Errors are named "path:line", with lines counted
      // from 1.
      for (size_t i = 0; i < lines.size(); ++i) {
        auto cmd = parse_json_command(lines[i]);
        if (!cmd) return std::unexpected(value + ":" + std::to_string(i + 1) + ": " + cmd.error());
        if (!*cmd) continue;
        (*cmd)->origin = value + ":" + std::to_string(i + 1);
        batch.push_back(std::move(**cmd));
      }
    } else {
      continue;
    }
    for (auto& cmd : batch) {
      // Steps are counted across all batches: one --cmd followed by a two-command script gives
      // steps 1, 2 and 3.
      ++step;
      auto r = run_command(*engine, cmd.id, cmd.params);
      if (!r) {
        // The engine's error text is passed through mask_secrets with this step's params before it
        // is reported.
        return std::unexpected("step " + std::to_string(step) + " (" + cmd.origin + ", " + cmd.id +
                               "): " + mask_secrets(r.error(), cmd.params));
      }
      // With --quiet, or for a null result, nothing is printed; otherwise each result goes out as
      // one compact JSON object on its own line.
      if (quiet || r->is_null()) continue;
      nlohmann::json line = nlohmann::json::object();
      line["result"] = std::move(*r);
      line["command"] = cmd.id;
      write_stdout(compact_json(line) + "\n");
    }
  }

  // The save happens only after every step has succeeded. The reported size is the result's
  // "bytes" member, or null when it is absent.
  if (auto out = parsed->value("out")) {
    auto r = run_file_command(*engine, "file.save", nlohmann::json{{"path", *out}}, "Saving " + *out);
    if (!r) return std::unexpected(r.error());
    auto bytes = r->is_object() && r->contains("bytes") ? (*r)["bytes"] : nlohmann::json(nullptr);
    write_stderr("wrote " + *out + " (" + compact_json(bytes) + " bytes)\n");
  }

  const auto sheet = parsed->value("sheet");
  for (const auto& range : parsed->all_values("print")) {
    std::optional<std::string> r;
    // An empty range or "used" passes nullopt to cmd_cat. Each --print runs in order, with the
    // same sheet, formulas and csv settings.
    if (!range.empty() && range != "used") r = range;
    if (auto ok = cmd_cat(*engine, r, sheet, parsed->has_flag("formulas"), parsed->has_flag("csv")); !ok) return ok;
  }
  return {};
}

}  // namespace tabryn::cli
