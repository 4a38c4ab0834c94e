#pragma once

// The bridge firmware's vendor requests: shared by the drivers that send them and by the
// virtual bridge that answers them, so both sides speak from one table.

#include <cstdint>

namespace orvex {

// Control transfer framing: vendor request to the device, IN and OUT.
inline constexpr uint8_t USB_REQUEST_TYPE_VENDOR_IN = 0xC0;
inline constexpr uint8_t USB_REQUEST_TYPE_VENDOR_OUT = 0x40;
inline constexpr int USB_CONTROL_TIMEOUT_MS = 5000;

// I2C: each write or read request is one whole bus transaction (start to stop).
inline constexpr uint8_t I2C_INIT = 0x65;         // wValue: bit rate in kHz
inline constexpr uint8_t I2C_WRITE2 = 0x66;       // wValue: address; wIndex: two bytes, low first
inline constexpr uint8_t I2C_WRITE_BLOCK = 0x67;  // wValue: address; wIndex: first byte; data stage
inline constexpr uint8_t I2C_READ = 0x68;         // wValue: address; wIndex: memory address

// Chip select of the SPI peripheral (independent of line A).
inline constexpr uint8_t CS_SETUP = 0x7D;
inline constexpr uint8_t CS_RELEASE = 0x7E;
inline constexpr uint8_t CS_SELECT = 0x7F;

// SPI access and the two output lines.
inline constexpr uint8_t SPI_CONNECT = 0x96;      // wValue: TSPI_SCK ordinal & 0x7F
inline constexpr uint8_t SPI_DISCONNECT = 0x97;
inline constexpr uint8_t SET_LINE_A = 0x98;       // wValue: 0 low, 1 high
inline constexpr uint8_t SET_LINE_B = 0x99;       // wValue: 0 low, 1 high
inline constexpr uint8_t SPI_WRITE_BYTE = 0x9B;   // wValue: byte sent
inline constexpr uint8_t SPI_XFER_BYTE = 0x9C;    // wValue: byte sent; reply: byte received
inline constexpr uint8_t SPI_WRITE_BLOCK = 0x9D;  // data stage sent as is
inline constexpr uint8_t MW_SHIFT = 0x9E;         // wValue: bits, right-aligned; wIndex: clocks

inline constexpr uint8_t kBridgeRequestCodes[] = {
    I2C_INIT,   I2C_WRITE2, I2C_WRITE_BLOCK, I2C_READ,       CS_SETUP,
    CS_RELEASE, CS_SELECT,  SPI_CONNECT,     SPI_DISCONNECT, SET_LINE_A,
    SET_LINE_B, SPI_WRITE_BYTE, SPI_XFER_BYTE, SPI_WRITE_BLOCK, MW_SHIFT};

// SPI clock choice; the ordinal travels in SPI_CONNECT. Ordinals 4 to 7 are 0 to 3 with
// bit 2 set and double the clock of the ordinal without it.
enum class TSPI_SCK : uint8_t {
  ssF_CPU4 = 0,
  ssF_CPU16 = 1,
  ssF_CPU64 = 2,
  ssF_CPU128 = 3,
  ssF_CPU2 = 4,
  ssF_CPU8 = 5,
  ssF_CPU32 = 6,
  ssF_CPU64a = 7,
  ssSoftSPI = 8,
};

constexpr uint16_t SpiConnectValue(TSPI_SCK sck) { return static_cast<uint16_t>(sck) & 0x7F; }

// Bridge CPU clock divider of a hardware SPI choice; 0 for software SPI.
constexpr int SpiClockDivider(TSPI_SCK sck) {
  switch (sck) {
    case TSPI_SCK::ssF_CPU4: return 4;
    case TSPI_SCK::ssF_CPU16: return 16;
    case TSPI_SCK::ssF_CPU64: return 64;
    case TSPI_SCK::ssF_CPU128: return 128;
    case TSPI_SCK::ssF_CPU2: return 2;
    case TSPI_SCK::ssF_CPU8: return 8;
    case TSPI_SCK::ssF_CPU32: return 32;
    case TSPI_SCK::ssF_CPU64a: return 64;
    case TSPI_SCK::ssSoftSPI: return 0;
  }
  return 0;
}

}  // namespace orvex
