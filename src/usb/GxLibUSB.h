#pragma once

// The device link: the component that stands for one bridge board. It opens the bridge by
// vendor and product id, claims its interface, reads its identity, owns the one transfer
// buffer every driver shares, and carries their control and interrupt transfers.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Events.h"
#include "platform/MessageLoop.h"
#include "platform/StringList.h"
#include "platform/Timer.h"
#include "usb/BridgeRequests.h"
#include "usb/Libusbgx.h"

namespace orvex {

using TOBuf = std::vector<uint8_t>;

// The eight bytes of a setup packet, as fields and as wire-order bytes.
struct Tusb_ctrl_setup_msg {
  uint8_t bRequestType;
  uint8_t bRequest;
  uint16_t wValue;
  uint16_t wIndex;
  uint16_t wLength;
} __attribute__((packed));

struct Tusb_ctrl_setup_msg1 {
  uint8_t bRequestType;
  uint8_t bRequest;
  uint8_t bValueLo;
  uint8_t bValueHi;
  uint8_t bIndexLo;
  uint8_t bIndexHi;
  uint8_t bLengthLo;
  uint8_t bLengthHi;
};

using Tusb_ctrl_setup_tab = std::array<uint8_t, 8>;
using Tusb_ctrl_setup_dat = std::array<uint8_t, 8>;
using Pusb_ctrl_setup_dat = Tusb_ctrl_setup_dat*;

// The request record drivers fill; the link reads bRequest, wValue, wIndex and wLength.
struct Tusb_ctrl_setup {
  int32_t e_type = 0;
  union {
    Tusb_ctrl_setup_msg msg;
    Tusb_ctrl_setup_msg1 msg1;
    Tusb_ctrl_setup_tab dat;
  };
  Tusb_ctrl_setup() : dat{} {}
};
using Pusb_ctrl_setup = Tusb_ctrl_setup*;

static_assert(sizeof(Tusb_ctrl_setup_msg) == 8 && sizeof(Tusb_ctrl_setup_msg1) == 8);

class TGxLibUSB : public TComponent {
 public:
  static constexpr int32_t kDefaultBufferSize = 1024;
  static constexpr int32_t kMinBufferSize = 256;
  static constexpr int32_t kMaxBufferSize = 65634;
  static constexpr uint32_t kPollInterval = 2000;

  explicit TGxLibUSB(TComponent* AOwner);
  ~TGxLibUSB() override;

  void Loaded() override;

  // Published properties.
  const std::string& VID() const { return FVID; }
  void setFVID(const std::string& value);
  const std::string& PID() const { return FPID; }
  void setFPID(const std::string& value);
  bool Connected() const { return FConnected; }
  void setFConnected(bool value);
  int32_t InterfaceIndex() const { return FInterfaceIndex; }
  void setInterfaceIndex(int32_t value) { FInterfaceIndex = value; }
  const TStringList& InfStrings() const { return FInfStrings; }
  const std::string& DeviceVersion() const { return FDeviceVersion; }
  int32_t BufferSize() const { return FBufferSize; }
  void SetBufferSize(int32_t value);
  const TNotifyEvent& OnConnected() const { return FOnConnected; }
  void setOnConnected(TNotifyEvent handler) { FOnConnected = std::move(handler); }
  const TNotifyEvent& OnDisconnected() const { return FOnDisconnected; }
  void setOnDisconnected(TNotifyEvent handler) { FOnDisconnected = std::move(handler); }
  const std::string& Version() const { return FVersion; }

  // Release number of the open device, high and low byte.
  int32_t VerMajor() const { return FVerMajor; }
  int32_t VerMinor() const { return FVerMinor; }

  // Connection.
  void ConnectUSB(const std::string& avid, const std::string& apid);
  void ConnectVUSB();
  void Close();

  // Transfers. Each returns false (DevRead3: -1) without touching the bus when the link is
  // closed or when the length and offset would reach outside DevBuffer.
  bool DevRead(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength);
  bool DevRead2(const Tusb_ctrl_setup& usb_ctrl_set);
  int DevRead3(const Tusb_ctrl_setup& usb_ctrl_set);
  bool DevWrite(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength);
  bool DevWrite2(const Tusb_ctrl_setup& usb_ctrl_set);
  bool DevWriteOffset(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength,
                      int32_t offset);
  bool DevWriteOffset2(const Tusb_ctrl_setup& usb_ctrl_set, int32_t offset);
  bool DevInterruptRead(int32_t ep, int32_t size, int32_t timeout);
  bool DevInterruptWrite(int32_t ep, const std::string& data, int32_t size, int32_t timeout);

  void ClearDevBuf();
  std::string GetStrFromBuffer() const;

  // Splits text at every delimiter into list; "a#b#" gives "a", "b" and "".
  static void SplitStr(std::string text, const std::string& delimiter, TStringList& list);

  // The USB stack this link talks to: the process-wide one unless set here (tests with
  // several virtual bridges). nullptr goes back to the process-wide one.
  void setUsbBackend(UsbApi* api) { usb_backend_ = api; }
  UsbApi& UsbBackend() const { return usb_backend_ != nullptr ? *usb_backend_ : CurrentUsbApi(); }

  // The shared transfer buffer; the display drivers draw straight into it.
  TOBuf DevBuffer;

 protected:
  void DoOnConnected();
  void DoOnDisconnected();

 private:
  // A handle is driven and closed by the backend that opened it, even when the link's or the
  // process's backend has been changed since.
  UsbApi& HandleBackend() const {
    return handle_backend_ != nullptr ? *handle_backend_ : UsbBackend();
  }
  bool OpenHandle();
  void CloseHandle();
  void DisconnectSequence();
  void DevInfoInit();
  void ConvertIds(int32_t failure_value);
  int ControlIn(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength);
  int ControlOut(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength,
                 int32_t offset);
  bool FitsBuffer(int64_t offset, int64_t length) const;
  void WndProc(TMessage& Message);

  HWND FWindowHandle = kNoWindow;
  TUSBDev FUSBdev;
  std::string FVID;
  std::string FPID;
  bool FConnected = false;
  int32_t FBufferSize = kDefaultBufferSize;
  int32_t FInterfaceIndex = 0;
  TNotifyEvent FOnConnected;
  TNotifyEvent FOnDisconnected;
  TStringList FInfStrings;
  int32_t FVerMinor = 0;
  int32_t FVerMajor = 0;
  std::string FDeviceVersion;
  std::unique_ptr<TTimer> FTimer;
  std::string FVersion;
  UsbApi* usb_backend_ = nullptr;
  UsbApi* handle_backend_ = nullptr;
};

}  // namespace orvex
