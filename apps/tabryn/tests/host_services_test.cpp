/*
 * Table tests for the host glue: naming in the save dialog, sorting link targets, and picking
 * graphics backends. Each test runs an array of cases through one function, with SCOPED_TRACE
 * naming the case that fails. In the graphics tests, choose maps adapters to a backend set, and
 * retry_set gives the other set after a failed start. choose_backends calls the probe once, unless
 * an override is given, and also sets software_gl in the window options it is handed.
 */
#include <gtest/gtest.h>

#include "graphics.h"
#include "host_services.h"

namespace tabryn::app {
namespace {

// The folder part is dropped and a known extension is lower-cased. An unknown one (xlsm, gz)
// becomes .xlsx. A name that is only a leading-dot word counts as having no extension, and an
// empty name becomes Book1.xlsx. Four file types are always offered, led by the one matching the
// final extension.
TEST(HostServices, SaveDialogName) {
  struct Case {
    const char* suggested;
    const char* file_name;
    const char* first_type;
  } cases[] = {
      {"Budget.CSV", "Budget.csv", "CSV UTF-8 (.csv)"},
      {"report.xlsm", "report.xlsx", "XLSX Workbook (.xlsx)"},
      {"archive.tar.gz", "archive.tar.xlsx", "XLSX Workbook (.xlsx)"},
      {"", "Book1.xlsx", "XLSX Workbook (.xlsx)"},
      {".profile", ".profile.xlsx", "XLSX Workbook (.xlsx)"},
      {"/tmp/dir/page.HTML", "page.html", "Web Page (.html)"},
      {"out.pdf", "out.pdf", "PDF (.pdf)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    auto s = prepare_save_dialog(c.suggested);
    EXPECT_EQ(s.file_name, c.file_name);
    ASSERT_EQ(s.types.size(), 4u);
    EXPECT_EQ(s.types[0].first, c.first_type);
  }
}

TEST(HostServices, LinkVerdicts) {
  struct Case {
    const char* link;
    // Compared against the index of the variant that comes back, so the variant's order must stay
    // inside, outside, refused.
    int kind;  // 0 inside, 1 outside, 2 refused
    const char* sentence = nullptr;
  } cases[] = {
      {" https://example.com ", 1},
      {"mailto:a@b.c", 1},
      {"HTTP://x", 1},
      {"https:", 2, "Links of the kind https: aren't opened. Only http, https and mailto links are allowed."},
      {"ftp://x", 2, "Links of the kind ftp: aren't opened. Only http, https and mailto links are allowed."},
      {"\\\\server\\share", 2, "Links to network locations aren't opened."},
      {"//server/share", 2, "Links to network locations aren't opened."},
      {"https://a\x01", 2, "The link contains control characters."},
      {"Sheet2!A1", 0},
      {"#Sheet1!B2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // Surrounding spaces are trimmed and the scheme is matched in any case. A bare "https:" is
    // refused like any other scheme, a path starting with two slashes of either kind is refused as
    // a network location, and a sheet reference, with or without a leading #, stays inside the
    // workbook.
    auto v = validate_link_target(c.link);
    ASSERT_EQ(static_cast<int>(v.index()), c.kind);
    if (c.sentence) EXPECT_EQ(std::get<LinkRefused>(v).sentence, c.sentence);
  }
}

TEST(Graphics, ChoiceTable) {
  using graphics::Adapter;
  using graphics::Backends;
  using graphics::DeviceType;
  struct Case {
    std::vector<Adapter> adapters;
    Backends chosen;
  } cases[] = {
      {{{DeviceType::DiscreteGpu, true}}, Backends::Hardware},
      {{{DeviceType::IntegratedGpu, false}, {DeviceType::Cpu, true}}, Backends::Software},
      {{{DeviceType::Cpu, true}}, Backends::Both},
      {{{DeviceType::Cpu, false}}, Backends::Both},
      {{}, Backends::Software},
  };
  // A discrete GPU meeting the limits gives Hardware. An integrated GPU short of the limits beside
  // a CPU adapter gives Software. A lone CPU adapter gives Both whether or not it meets the
  // limits, and no adapters at all gives Software.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapters.size());
    EXPECT_EQ(graphics::choose(c.adapters), c.chosen);
  }
  // After a failed start, Hardware and Software each retry with the other, Both has nothing left
  // to retry, and a true second argument stops any retry.
  EXPECT_EQ(graphics::retry_set(Backends::Hardware, false), Backends::Software);
  EXPECT_EQ(graphics::retry_set(Backends::Software, false), Backends::Hardware);
  EXPECT_EQ(graphics::retry_set(Backends::Both, false), std::nullopt);
  EXPECT_EQ(graphics::retry_set(Backends::Hardware, true), std::nullopt);
  // A renderer string naming llvmpipe counts as a CPU adapter; the Intel string here is classed
  // Other.
  EXPECT_EQ(graphics::classify_renderer("llvmpipe (LLVM 15.0.6, 256 bits)"), DeviceType::Cpu);
  EXPECT_EQ(graphics::classify_renderer("Mesa Intel(R) UHD Graphics 620"), DeviceType::Other);
  EXPECT_EQ(graphics::adapter_debug({DeviceType::Cpu, true}), "GlAdapter { device_type: Cpu, meets_limits: true }");
}

// The probe runs before the window: what it finds decides the set and the software switch; an
// override is used unchanged without probing.
TEST(Graphics, ChooseBackendsFromTheProbe) {
  using graphics::Backends;
  const ui::RendererInfo hardware{"Intel", "Mesa Intel(R) UHD Graphics 620", "4.6 (Core Profile) Mesa 22.3.6", 16384};
  const ui::RendererInfo small{"Acme", "Acme GPU", "3.3", 2048};
  const ui::RendererInfo llvmpipe{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6", 8192};
  struct Case {
    const char* name;
    std::vector<ui::RendererInfo> probed;
    std::optional<Backends> override_set;
    Backends chosen;
    bool software;
  } cases[] = {
      {"hardware meeting the limits", {hardware}, std::nullopt, Backends::Hardware, false},
      {"hardware falling short", {small}, std::nullopt, Backends::Software, true},
      {"no context at all", {}, std::nullopt, Backends::Software, true},
      {"only llvmpipe", {llvmpipe}, std::nullopt, Backends::Both, false},
      {"override wins", {hardware}, Backends::Software, Backends::Software, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::WindowOptions options;
    int probes = 0;
    // The probe counts its calls so each case can check that an override skips probing entirely.
    auto probe = [&] {
      ++probes;
      return c.probed;
    };
    EXPECT_EQ(graphics::choose_backends(options, c.override_set, probe), c.chosen);
    // In these cases software_gl is set exactly when Software is chosen; Both, from llvmpipe
    // alone, leaves it off.
    EXPECT_EQ(options.software_gl, c.software);
    EXPECT_EQ(probes, c.override_set ? 0 : 1);
  }
  EXPECT_EQ(graphics::adapter_of(llvmpipe).device_type, graphics::DeviceType::Cpu);
  EXPECT_FALSE(graphics::adapter_of(small).meets_limits);
}

}  // namespace
}  // namespace tabryn::app
