// The orvex command-line tool: parses arguments, calls the library, prints its results.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "BridgeInfo.h"
#include "SimulatedBridge.h"

namespace {

struct CommonOptions {
  std::string vid = "16C0";
  std::string pid = "05DC";
  bool sim = false;
};

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
  command.add_option("--vid", options.vid, "Vendor id of the bridge (hexadecimal)")
      ->capture_default_str();
  command.add_option("--pid", options.pid, "Product id of the bridge (hexadecimal)")
      ->capture_default_str();
  command.add_flag("--sim", options.sim, "Use the built-in virtual bridge instead of USB");
}

int RunInfo(const CommonOptions& options) {
  const auto vid = orvex::tool::ParseUsbId(options.vid);
  const auto pid = orvex::tool::ParseUsbId(options.pid);
  if (!vid || !pid) {
    std::fprintf(stderr, "invalid %s id '%s': expected 1 to 4 hexadecimal digits\n",
                 vid ? "product" : "vendor", (vid ? options.pid : options.vid).c_str());
    return 2;
  }
  std::optional<orvex::tool::SimulatedBridge> simulated;
  if (options.sim) simulated.emplace();
  const auto info = orvex::tool::ReadBridgeInfo(*vid, *pid);
  const std::string text = orvex::tool::FormatBridgeInfo(info);
  std::fputs(text.c_str(), info.found ? stdout : stderr);
  return info.found ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"orvex: drive displays, EEPROMs and radios through a USB bridge board"};
  app.require_subcommand(1);

  CommonOptions info_options;
  CLI::App* info = app.add_subcommand("info", "Show the bridge's identity and firmware version");
  AddCommonOptions(*info, info_options);

  CLI11_PARSE(app, argc, argv);
  try {
    if (info->parsed()) return RunInfo(info_options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvex: %s\n", error.what());
    return 1;
  }
  return 0;
}
