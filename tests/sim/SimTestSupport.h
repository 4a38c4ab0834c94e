#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orvex::sim::test {

// Names parameterised cases after their table row.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

}  // namespace orvex::sim::test
