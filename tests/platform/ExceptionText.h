#pragma once

#include <exception>
#include <string>

namespace orvex::test {

// The message of a caught exception, for tests that check what reached a handler.
inline std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "(not a std::exception)";
  }
}

}  // namespace orvex::test
