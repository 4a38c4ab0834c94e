// Connects to the virtual bridge, drives its lines and an SPI byte, and shows what the
// bridge saw and what the traffic would cost on a real low-speed bridge.

#include <cstdio>
#include <memory>

#include "sim/VirtualBridge.h"
#include "sim/VirtualUsbBus.h"
#include "usb/GxLibUSB.h"
#include "usb/UsbBackend.h"

int main() {
  orvex::sim::VirtualUsbBus bus;
  auto bridge = std::make_shared<orvex::sim::VirtualBridge>();
  bus.Plug(bridge);
  orvex::ScopedUsbApi use_virtual_bus(bus);

  orvex::TGxLibUSB link(nullptr);
  link.ConnectUSB("16C0", "05DC");
  if (!link.Connected()) {
    std::fprintf(stderr, "the virtual bridge did not connect\n");
    return 1;
  }
  std::printf("connected to %s, firmware %s\n", link.InfStrings()[1].c_str(),
              link.DeviceVersion().c_str());

  link.DevWrite(orvex::SPI_CONNECT, orvex::SpiConnectValue(orvex::TSPI_SCK::ssF_CPU16), 0, 1);
  link.DevWrite(orvex::SET_LINE_B, 1, 0, 1);
  link.DevRead(orvex::SPI_XFER_BYTE, 0xA5, 0, 1);
  link.DevWrite(orvex::SPI_DISCONNECT, 0, 0, 1);

  for (const auto& transfer : bridge->Log())
    std::printf("request 0x%02X value 0x%04X -> %d\n", transfer.bRequest, transfer.wValue,
                transfer.result);
  std::printf("estimated wire time: %.0f us\n", bridge->EstimatedWireTimeUs());
  link.Close();
  return 0;
}
