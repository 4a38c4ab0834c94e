#include "platform/SystemLibrary.h"

#include <dlfcn.h>
#include <link.h>

namespace orvex {

namespace {

// The loader takes C strings: an empty library name would stand for the program itself,
// and a zero byte would cut a name short, so both would answer for a different library.
bool UsableName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

// dlsym also searches the libraries a library depends on; the answer is about the library
// itself, so the object that defines the address found must be the one that was loaded.
bool DefinedIn(void* handle, const void* address) {
  link_map* library_map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &library_map) != 0) return false;
  Dl_info info{};
  link_map* defining_map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&defining_map), RTLD_DL_LINKMAP) == 0) {
    return false;
  }
  return defining_map == library_map;
}

}  // namespace

bool LibraryExports(const std::string& library, const std::string& symbol) {
  if (!UsableName(library) || !UsableName(symbol)) return false;
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return false;
  dlerror();
  const void* address = dlsym(handle, symbol.c_str());
  const bool exported = dlerror() == nullptr && DefinedIn(handle, address);
  dlclose(handle);
  return exported;
}

}  // namespace orvex
