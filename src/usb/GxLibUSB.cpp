/*
 * Implements the bridge link. The id setters keep the vendor and product id texts valid, and
 * ConnectVUSB turns them into numbers, opens the first matching device through a UsbApi, claims
 * the interface, and reads the description strings and release number. The transfer methods move
 * bytes between the device and DevBuffer. Each one first checks that a handle is open and that
 * offset and length lie inside DevBuffer, then calls the backend that opened the handle.
 * OnDisconnected fires at the start of every connect attempt and again when one fails; OnConnected
 * fires only after a successful claim.
 */
#include "usb/GxLibUSB.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "platform/Application.h"
#include "platform/SysUtils.h"

namespace orvex {

namespace {

constexpr const char* kDefaultVID = "$16C0";
constexpr const char* kDefaultPID = "$05DC";
// What the library calls an exception thrown inside usb_claim_interface.
constexpr int kClaimException = -5;
constexpr int kLastStringIndex = 10;
constexpr size_t kStringBufferLength = 200;

// Property text of an id: a suffix after "gx" is cut off, and anything that is not a
// non-negative integer in the host's syntax falls back to the default id.
std::string ValidatedIdText(std::string text, const char* fallback) {
  // A "gx" suffix at the sixth and seventh characters is cut, so "ABCDEgx" becomes "ABCDE" before
  // it is parsed.
  if (text.size() >= 7 && text.compare(5, 2, "gx") == 0) text.resize(5);
  const auto value = TryStrToInt(text);
  // Text that does not parse or parses negative is replaced by the default id, and the result is
  // upper-cased.
  if (!value || *value < 0) text = fallback;
  return UpperCase(std::move(text));
}

uint16_t IdValue(const std::string& text, int32_t failure_value) {
  // The failure value goes through the same 16-bit mask, so -1 gives 0xFFFF and 0 gives 0; a
  // parsed 0x123456 keeps only 0x3456.
  return static_cast<uint16_t>(TryStrToInt(text).value_or(failure_value) & 0xFFFF);
}

}  // namespace

TGxLibUSB::TGxLibUSB(TComponent* AOwner) : TComponent(AOwner), FVersion("1.0") {
  // Messages for the hidden window are routed to WndProc, which only passes them on to default
  // processing.
  FWindowHandle = Application().MessageLoop().AllocateHWnd([this](TMessage& m) { WndProc(m); });
  FInterfaceIndex = 0;
  FTimer = std::make_unique<TTimer>(nullptr);
  FTimer->setEnabled(false);
  FTimer->setInterval(kPollInterval);
  ConvertIds(0);
  FBufferSize = kDefaultBufferSize;
  DevBuffer.assign(static_cast<size_t>(kDefaultBufferSize), 0);
}

// The handle is closed last, after the timer and window are gone, and no OnDisconnected is fired
// here.
TGxLibUSB::~TGxLibUSB() {
  FTimer.reset();
  Application().MessageLoop().DeallocateHWnd(FWindowHandle);
  CloseHandle();
}

void TGxLibUSB::Loaded() {
  // The loading state is read before the base Loaded runs, so the deferred buffer resize below
  // still knows a form was being read.
  const bool was_loading = ComponentState().Contains(TComponentStateItem::csLoading);
  TComponent::Loaded();
  if (was_loading) DevBuffer.resize(static_cast<size_t>(FBufferSize), 0);
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  // At run time the streamed Connected value decides which event handlers see once loading ends.
  if (FConnected)
    DoOnConnected();
  else
    DisconnectSequence();
}

void TGxLibUSB::setFVID(const std::string& value) { FVID = ValidatedIdText(value, kDefaultVID); }

void TGxLibUSB::setFPID(const std::string& value) { FPID = ValidatedIdText(value, kDefaultPID); }

void TGxLibUSB::setFConnected(bool value) {
  // The value is stored even at design time; at run time true runs a full connect, which sets
  // FConnected back to false when it fails.
  FConnected = value;
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  if (value) {
    ConnectVUSB();
  } else {
    CloseHandle();
    DisconnectSequence();
  }
}

void TGxLibUSB::SetBufferSize(int32_t value) {
  // Out-of-range sizes are clamped rather than rejected: 100 becomes 256 and 70000 becomes 65634.
  FBufferSize = std::clamp(value, kMinBufferSize, kMaxBufferSize);
  // While a form is being read the buffer follows in Loaded; at run time at once, so that
  // BufferSize and the real length of DevBuffer never disagree.
  if (!ComponentState().Contains(TComponentStateItem::csLoading))
    DevBuffer.resize(static_cast<size_t>(FBufferSize), 0);
}

void TGxLibUSB::ConvertIds(int32_t failure_value) {
  FUSBdev.VID = IdValue(FVID, failure_value);
  FUSBdev.PID = IdValue(FPID, failure_value);
}

void TGxLibUSB::ConnectUSB(const std::string& avid, const std::string& apid) {
  // The texts are stored with a "$" prefix and bypass ValidatedIdText, so an unparsable id turns
  // into 0xFFFF in ConvertIds(-1) rather than into the default.
  FVID = "$" + avid;
  FPID = "$" + apid;
  ConnectVUSB();
}

void TGxLibUSB::ConnectVUSB() {
  // Any earlier connection is torn down first, and FConnected is false before the close, so a
  // failed reopen leaves the link closed.
  DisconnectSequence();
  FConnected = false;
  CloseHandle();
  ConvertIds(-1);
  FConnected = OpenHandle();
  if (!FConnected) return;

  int claimed;
  // An exception from the backend is turned into a claim failure, so it does not leave this
  // method.
  try {
    claimed = HandleBackend().usb_claim_interface(FUSBdev.handle, FInterfaceIndex);
  } catch (...) {
    claimed = kClaimException;
  }
  // A failed claim closes the handle again and fires OnDisconnected a second time for this
  // attempt.
  if (claimed != 0) {
    FConnected = false;
    CloseHandle();
    DisconnectSequence();
    return;
  }
  DevInfoInit();
  DoOnConnected();
}

void TGxLibUSB::Close() {
  // Unlike setFConnected(false), OnDisconnected runs here while the handle is still open.
  DisconnectSequence();
  CloseHandle();
  FConnected = false;
}

bool TGxLibUSB::OpenHandle() {
  UsbApi& usb = UsbBackend();
  const bool opened = USBdevOpen(FUSBdev, usb);
  // The backend is remembered only when a handle exists, so later transfers and the close go to
  // the backend that opened it.
  handle_backend_ = FUSBdev.handle != nullptr ? &usb : nullptr;
  return opened;
}

void TGxLibUSB::CloseHandle() {
  USBdevClose(FUSBdev, HandleBackend());
  // When the library refuses the close, the record keeps the handle, and the backend is kept with
  // it for a later close.
  if (FUSBdev.handle == nullptr) handle_backend_ = nullptr;
}

void TGxLibUSB::DisconnectSequence() {
  FDeviceVersion.clear();
  FInfStrings.Clear();
  DoOnDisconnected();
}

void TGxLibUSB::DevInfoInit() {
  FInfStrings.Clear();
  // Indices 0 to 10 are asked for; an index the device rejects is skipped, and a text is kept only
  // when it is at least two characters and not blank.
  for (int index = 0; index <= kLastStringIndex; ++index) {
    // One byte more than the library is told, so the text is terminated whatever it wrote.
    char buffer[kStringBufferLength + 1] = {};
    if (HandleBackend().usb_get_string_simple(FUSBdev.handle, index, buffer, kStringBufferLength) < 0)
      continue;
    std::string text(buffer, strnlen(buffer, kStringBufferLength));
    if (!Trim(text).empty() && text.size() >= 2) FInfStrings.Add(std::move(text));
  }
  // The release is split into its high and low bytes: 0x0102 gives "1.2", and no matched device
  // gives "0.0".
  const uint16_t release = FUSBdev.dev != nullptr ? FUSBdev.dev->descriptor.bcdDevice : 0;
  FVerMajor = release >> 8;
  FVerMinor = release & 0xFF;
  FDeviceVersion = fmt::format("{}.{}", FVerMajor, FVerMinor);
}

void TGxLibUSB::DoOnConnected() {
  if (FOnConnected) FOnConnected(this);
}

void TGxLibUSB::DoOnDisconnected() {
  if (FOnDisconnected) FOnDisconnected(this);
}

void TGxLibUSB::WndProc(TMessage& Message) {
  Message.Result = Application().MessageLoop().DefWindowProc(FWindowHandle, Message);
}

bool TGxLibUSB::FitsBuffer(int64_t offset, int64_t length) const {
  // The sum is formed in 64 bits, so a large offset plus length cannot wrap; with 1024 bytes,
  // offset 1000 fits 24 bytes but not 25.
  return offset >= 0 && length >= 0 && offset + length <= static_cast<int64_t>(DevBuffer.size());
}

int TGxLibUSB::ControlIn(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength) {
  // Replies always land at the start of DevBuffer; callers have already checked that wLength fits.
  return HandleBackend().usb_control_msg(FUSBdev.handle, USB_REQUEST_TYPE_VENDOR_IN, bRequest, wValue,
                                      wIndex, reinterpret_cast<char*>(DevBuffer.data()), wLength,
                                      USB_CONTROL_TIMEOUT_MS);
}

int TGxLibUSB::ControlOut(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength,
                          int32_t offset) {
  // The data stage is taken from DevBuffer at offset, which the callers have checked together with
  // wLength.
  return HandleBackend().usb_control_msg(
      FUSBdev.handle, USB_REQUEST_TYPE_VENDOR_OUT, bRequest, wValue, wIndex,
      reinterpret_cast<char*>(DevBuffer.data() + offset), wLength, USB_CONTROL_TIMEOUT_MS);
}

bool TGxLibUSB::DevRead(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength) {
  if (FUSBdev.handle == nullptr || !FitsBuffer(0, wLength)) return false;
  // Any non-negative count counts as success, including a reply of zero bytes.
  return ControlIn(bRequest, wValue, wIndex, wLength) >= 0;
}

int TGxLibUSB::DevRead3(const Tusb_ctrl_setup& usb_ctrl_set) {
  const Tusb_ctrl_setup_msg& m = usb_ctrl_set.msg;
  // The reply is followed by a terminating 0, which must fit as well.
  if (FUSBdev.handle == nullptr || !FitsBuffer(0, int64_t{m.wLength} + 1)) return -1;
  const int count = ControlIn(m.bRequest, m.wValue, m.wIndex, m.wLength);
  // The terminator goes after the bytes received, capped at wLength, so GetStrFromBuffer reads
  // just the reply.
  if (count >= 0) DevBuffer[static_cast<size_t>(std::min<int>(count, m.wLength))] = 0;
  return count;
}

bool TGxLibUSB::DevRead2(const Tusb_ctrl_setup& usb_ctrl_set) {
  return DevRead3(usb_ctrl_set) >= 0;
}

bool TGxLibUSB::DevWrite(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength) {
  if (FUSBdev.handle == nullptr || !FitsBuffer(0, wLength)) return false;
  return ControlOut(bRequest, wValue, wIndex, wLength, 0) >= 0;
}

bool TGxLibUSB::DevWrite2(const Tusb_ctrl_setup& usb_ctrl_set) {
  const Tusb_ctrl_setup_msg& m = usb_ctrl_set.msg;
  return DevWrite(m.bRequest, m.wValue, m.wIndex, m.wLength);
}

bool TGxLibUSB::DevWriteOffset(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                               uint16_t wLength, int32_t offset) {
  if (FUSBdev.handle == nullptr || !FitsBuffer(offset, wLength)) return false;
  // Here a transfer that moved zero bytes still counts as success.
  return ControlOut(bRequest, wValue, wIndex, wLength, offset) >= 0;
}

bool TGxLibUSB::DevWriteOffset2(const Tusb_ctrl_setup& usb_ctrl_set, int32_t offset) {
  const Tusb_ctrl_setup_msg& m = usb_ctrl_set.msg;
  if (FUSBdev.handle == nullptr || !FitsBuffer(offset, m.wLength)) return false;
  // A block write that moved no byte failed, even when the bridge accepted the request.
  return ControlOut(m.bRequest, m.wValue, m.wIndex, m.wLength, offset) >= 1;
}

bool TGxLibUSB::DevInterruptRead(int32_t ep, int32_t size, int32_t timeout) {
  // A negative size fails the bounds check, so it never reaches the backend.
  if (FUSBdev.handle == nullptr || !FitsBuffer(0, size)) return false;
  return HandleBackend().usb_interrupt_read(FUSBdev.handle, ep,
                                         reinterpret_cast<char*>(DevBuffer.data()), size,
                                         timeout) >= 0;
}

bool TGxLibUSB::DevInterruptWrite(int32_t ep, const std::string& data, int32_t size,
                                  int32_t timeout) {
  if (FUSBdev.handle == nullptr || !FitsBuffer(0, size) ||
      static_cast<size_t>(size) > data.size())
    return false;
  // The payload overwrites the start of DevBuffer before it is sent, so the data must hold at
  // least size bytes.
  std::memcpy(DevBuffer.data(), data.data(), static_cast<size_t>(size));
  return HandleBackend().usb_interrupt_write(FUSBdev.handle, ep,
                                          reinterpret_cast<char*>(DevBuffer.data()), size,
                                          timeout) >= 0;
}

void TGxLibUSB::ClearDevBuf() {
  // While a form is being read, FBufferSize can exceed the real buffer, so only the smaller of the
  // two is cleared.
  const size_t count = std::min(static_cast<size_t>(FBufferSize), DevBuffer.size());
  std::fill_n(DevBuffer.begin(), count, uint8_t{0});
}

std::string TGxLibUSB::GetStrFromBuffer() const {
  // Without a zero byte the whole buffer is returned.
  const auto end = std::find(DevBuffer.begin(), DevBuffer.end(), uint8_t{0});
  return std::string(DevBuffer.begin(), end);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy is the point, as callers
// split a piece of the very list they split into.
void TGxLibUSB::SplitStr(std::string text, const std::string& delimiter, TStringList& list) {
  list.Clear();
  // An empty delimiter would match everywhere, so the whole text becomes one entry.
  if (delimiter.empty()) {
    list.Add(text);
    return;
  }
  size_t start = 0;
  // For "a##b" the loop adds "a" and then "" and leaves start at 3; the last piece "b" is always
  // added, so an empty text still gives one empty entry.
  for (size_t found; (found = text.find(delimiter, start)) != std::string::npos;
       start = found + delimiter.size())
    list.Add(text.substr(start, found - start));
  list.Add(text.substr(start));
}

}  // namespace orvex
