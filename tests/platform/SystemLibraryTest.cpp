#include "platform/SystemLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

struct ExportCase {
  std::string library;
  std::string symbol;
  bool exported;
};

class LibraryExportsTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(LibraryExportsTest, AnswersForTheNamedLibraryItself) {
  const ExportCase& query = GetParam();
  EXPECT_EQ(LibraryExports(query.library, query.symbol), query.exported)
      << query.library << " / " << query.symbol;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryExportsTest,
    ::testing::Values(ExportCase{"libc.so.6", "printf", true},
                      ExportCase{"libc.so.6", "orvex_no_such_symbol", false},
                      ExportCase{"libm.so.6", "cos", true},
                      // libm depends on libc, where printf lives; that is not libm's export.
                      ExportCase{"libm.so.6", "printf", false},
                      ExportCase{"liborvex_no_such_library.so.1", "printf", false},
                      // An empty name would make the loader answer for the program itself.
                      ExportCase{"", "printf", false},
                      ExportCase{std::string("libc.so.6\0.bak", 14), "printf", false},
                      ExportCase{"libc.so.6", std::string("printf\0x", 8), false}));

}  // namespace
}  // namespace orvex
