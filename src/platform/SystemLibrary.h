#pragma once

// Run-time questions about the system's shared libraries.

#include <string>

namespace orvex {

// Loads the shared library by name (as the dynamic loader searches for it), answers whether
// it exports symbol itself (a symbol of a library it depends on does not count), and
// unloads it again. False when the library cannot be loaded, and for an empty name or a
// name with an embedded zero byte, which the loader would misread.
bool LibraryExports(const std::string& library, const std::string& symbol);

}  // namespace orvex
