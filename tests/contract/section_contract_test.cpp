// The shell and the stand-in core are two programs that read one settings document:
// the sections pages may read through the core are the shell's sections, name for
// name and in the same order. Each program keeps its own list; this test holds them
// to one contract.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/section_store.h"
#include "shell_files.h"

namespace {

TEST(SectionContract, CoreReadsTheShellsSections) {
  const std::vector<std::string> shell(readable_sections().begin(), readable_sections().end());
  EXPECT_EQ(core_sim::readable_sections(), shell);
  for (const std::string& name : shell) {
    EXPECT_TRUE(core_sim::is_readable_section(name)) << name;
  }
  // The shell's own record is not a section for either program.
  EXPECT_FALSE(is_readable_section("shell"));
  EXPECT_FALSE(core_sim::is_readable_section("shell"));
}

}  // namespace
