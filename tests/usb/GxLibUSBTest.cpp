#include "usb/GxLibUSB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "UsbTestDevices.h"
#include "sim/VirtualUsbBus.h"
#include "usb/UsbBackend.h"

namespace orvex {
namespace {

using test::ReplyDevice;

// What a handler saw when an event fired.
using Names = std::vector<std::string>;

struct Seen {
  std::string event;
  bool connected;
  std::vector<std::string> strings;
  std::string version;
};

class LinkTest : public ::testing::Test {
 protected:
  void Record(TGxLibUSB& target) {
    target.setOnConnected([this, &target](TObject* sender) { Note("connected", target, sender); });
    target.setOnDisconnected(
        [this, &target](TObject* sender) { Note("disconnected", target, sender); });
  }
  Names Events() const {
    Names names;
    for (const auto& s : seen) names.push_back(s.event);
    return names;
  }

  sim::VirtualUsbBus bus;
  ScopedUsbApi use_bus{bus};
  TGxLibUSB link{nullptr};
  std::vector<Seen> seen;

 private:
  void Note(const char* event, TGxLibUSB& l, TObject* sender) {
    EXPECT_EQ(sender, &l);
    seen.push_back({event, l.Connected(), l.InfStrings().Items(), l.DeviceVersion()});
  }
};

TEST_F(LinkTest, ConnectWithoutBridgeReportsOneDisconnect) {
  Record(link);
  link.ConnectUSB("16C0", "05DC");
  EXPECT_EQ(Events(), (Names{"disconnected"}));
  EXPECT_FALSE(link.Connected());
  EXPECT_EQ(link.InfStrings().Count(), 0);
  EXPECT_EQ(link.DeviceVersion(), "");
}

TEST_F(LinkTest, ConnectWithBridgeFillsIdentityBeforeOnConnected) {
  bus.Plug(ReplyDevice::Make(0x16C0, 0x05DC, 0x0104));
  Record(link);
  link.ConnectUSB("16C0", "05DC");

  EXPECT_EQ(link.VID(), "$16C0");
  EXPECT_EQ(link.PID(), "$05DC");
  ASSERT_EQ(Events(), (Names{"disconnected", "connected"}));
  EXPECT_TRUE(seen[0].strings.empty());
  EXPECT_EQ(seen[0].version, "");
  EXPECT_TRUE(seen[1].connected);
  EXPECT_EQ(seen[1].strings, (std::vector<std::string>{"Orvex Labs", "Test device"}));
  EXPECT_EQ(seen[1].version, "1.4");
  EXPECT_EQ(link.VerMajor(), 1);
  EXPECT_EQ(link.VerMinor(), 4);
}

TEST_F(LinkTest, FailedClaimClosesAgainAndReportsTwoDisconnects) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "claim throws" : "claim refused");
    auto device = ReplyDevice::Make();
    device->SetClaimResult(throws ? 0 : -16);
    device->SetClaimThrows(throws);
    bus.Plug(device);
    seen.clear();
    Record(link);
    link.ConnectUSB("16C0", "05DC");
    EXPECT_EQ(Events(), (Names{"disconnected", "disconnected"}));
    EXPECT_FALSE(link.Connected());
    EXPECT_EQ(link.InfStrings().Count(), 0);
    EXPECT_EQ(bus.OpenHandleCount(), 0);
    EXPECT_FALSE(link.DevWrite(SET_LINE_A, 1, 0, 1)) << "the handle is gone";
    bus.Unplug(*device);
  }
}

TEST_F(LinkTest, ClaimsTheChosenInterface) {
  auto device = ReplyDevice::Make();
  bus.Plug(device);
  link.setInterfaceIndex(0);
  link.ConnectUSB("16C0", "05DC");
  EXPECT_TRUE(link.Connected());
}

TEST_F(LinkTest, IdTextsAreValidatedAndConvertedAtConnect) {
  struct Case {
    const char* text;
    const char* stored;
    uint16_t matched;  // vendor id the connect looks for
  };
  const Case cases[] = {
      {"16c0", "$16C0", 0x16C0},     {"$16c0", "$16C0", 0x16C0}, {"-1", "$16C0", 0x16C0},
      {"$16C0gx12", "$16C0", 0x16C0}, {"1234", "1234", 0x04D2},   {"$10000", "$10000", 0x0000},
      {"zz", "$16C0", 0x16C0},       {"0x05dc", "0X05DC", 0x05DC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto device = ReplyDevice::Make(c.matched, 0x05DC);
    bus.Plug(device);
    link.setFVID(c.text);
    link.setFPID("$05DC");
    EXPECT_EQ(link.VID(), c.stored);
    link.ConnectVUSB();
    EXPECT_TRUE(link.Connected());
    link.Close();
    bus.Unplug(*device);
  }
  link.setFPID("nonsense");
  EXPECT_EQ(link.PID(), "$05DC");
}

TEST_F(LinkTest, UnparsableIdGivenToConnectUSBLooksFor0xFFFF) {
  bus.Plug(ReplyDevice::Make(0xFFFF, 0x05DC));
  link.ConnectUSB("zz", "05DC");
  EXPECT_EQ(link.VID(), "$zz") << "ConnectUSB takes the text as it is";
  EXPECT_TRUE(link.Connected());
}

TEST_F(LinkTest, DeviceVersionPrintsBothBytesAsDecimalNumbers) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x0104, "1.4"}, {0x0110, "1.16"}, {0x020A, "2.10"}, {0x0402, "4.2"}};
  for (const auto& [bcd, text] : cases) {
    auto device = ReplyDevice::Make(0x16C0, 0x05DC, bcd);
    bus.Plug(device);
    link.ConnectUSB("16C0", "05DC");
    EXPECT_EQ(link.DeviceVersion(), text);
    bus.Unplug(*device);
  }
}

TEST_F(LinkTest, IdentityKeepsStringsOfTwoOrMoreCharactersThatAreNotBlank) {
  auto device = ReplyDevice::Make();
  const std::string long_text(300, 'L');
  device->MutableIdentity().strings = {
      {0, "\x09\x04"}, {1, "Orvex"},  {2, "A"},  {3, "  \t"},
      {4, " x"},       {5, "Orvex"},  {9, ""},   {10, long_text}, {11, "beyond the last index"}};
  bus.Plug(device);
  link.ConnectUSB("16C0", "05DC");
  // Index 0 is two control characters: blank once trimmed. The long one is cut by the
  // descriptor's own limit of 126 characters.
  EXPECT_EQ(link.InfStrings().Items(),
            (std::vector<std::string>{"Orvex", " x", "Orvex", std::string(126, 'L')}));
}

// A backend that fills the whole string buffer and terminates nothing: the link must not
// read past what it was given.
class UnterminatedStrings final : public UsbApi {
 public:
  explicit UnterminatedStrings(UsbApi& inner) : inner_(inner) {}
  void usb_init() override { inner_.usb_init(); }
  int usb_find_busses() override { return inner_.usb_find_busses(); }
  int usb_find_devices() override { return inner_.usb_find_devices(); }
  usb_bus* usb_get_busses() override { return inner_.usb_get_busses(); }
  usb_dev_handle* usb_open(usb_device* dev) override { return inner_.usb_open(dev); }
  int usb_close(usb_dev_handle* dev) override { return inner_.usb_close(dev); }
  int usb_claim_interface(usb_dev_handle* dev, int i) override {
    return inner_.usb_claim_interface(dev, i);
  }
  int usb_get_string_simple(usb_dev_handle*, int index, char* buf, size_t buflen) override {
    if (index != 1) return -32;
    std::memset(buf, 'S', buflen);
    return static_cast<int>(buflen);
  }
  int usb_control_msg(usb_dev_handle* dev, int rt, int r, int v, int i, char* b, int s,
                      int t) override {
    return inner_.usb_control_msg(dev, rt, r, v, i, b, s, t);
  }
  int usb_interrupt_read(usb_dev_handle* dev, int ep, char* b, int s, int t) override {
    return inner_.usb_interrupt_read(dev, ep, b, s, t);
  }
  int usb_interrupt_write(usb_dev_handle* dev, int ep, char* b, int s, int t) override {
    return inner_.usb_interrupt_write(dev, ep, b, s, t);
  }

 private:
  UsbApi& inner_;
};

TEST_F(LinkTest, UnterminatedStringFromTheBackendIsCutAtTheBuffer) {
  bus.Plug(ReplyDevice::Make());
  UnterminatedStrings backend(bus);
  link.setUsbBackend(&backend);
  link.ConnectUSB("16C0", "05DC");
  ASSERT_EQ(link.InfStrings().Count(), 1);
  EXPECT_EQ(link.InfStrings()[0], std::string(200, 'S'));
  link.Close();
}

TEST_F(LinkTest, AHandleStaysWithTheBackendThatOpenedIt) {
  sim::VirtualUsbBus other_bus;
  auto device = ReplyDevice::Make();
  other_bus.Plug(device);
  link.setUsbBackend(&other_bus);
  link.ConnectUSB("16C0", "05DC");
  ASSERT_TRUE(link.Connected());
  link.setUsbBackend(nullptr);  // the process-wide bus has no bridge
  EXPECT_TRUE(link.DevWrite(SET_LINE_A, 1, 0, 1));
  EXPECT_EQ(device->TransferCount(), 1);
  link.Close();
  EXPECT_EQ(other_bus.OpenHandleCount(), 0);
}

TEST_F(LinkTest, CloseReportsWithIdentityAlreadyClearedThenDisconnects) {
  bus.Plug(ReplyDevice::Make());
  link.ConnectUSB("16C0", "05DC");
  ASSERT_TRUE(link.Connected());
  Record(link);
  link.Close();
  ASSERT_EQ(Events(), (Names{"disconnected"}));
  EXPECT_TRUE(seen[0].strings.empty());
  EXPECT_EQ(seen[0].version, "");
  EXPECT_FALSE(link.Connected());
  EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST_F(LinkTest, WritingConnectedConnectsAndCloses) {
  bus.Plug(ReplyDevice::Make());
  link.setFVID("$16C0");
  link.setFPID("$05DC");
  Record(link);
  link.setFConnected(true);
  EXPECT_TRUE(link.Connected());
  link.setFConnected(false);
  EXPECT_FALSE(link.Connected());
  EXPECT_EQ(Events(), (Names{"disconnected", "connected", "disconnected"}));
  EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST_F(LinkTest, ConnectedInTheFormDesignerNeverTouchesTheBus) {
  bus.Plug(ReplyDevice::Make());
  link.SetDesigning(true);
  Record(link);
  link.setFVID("$16C0");
  link.setFPID("$05DC");
  link.setFConnected(true);
  EXPECT_TRUE(link.Connected()) << "the stored value";
  link.setFConnected(false);
  EXPECT_EQ(bus.ScanCount(), 0);
  EXPECT_EQ(bus.InitCount(), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(LinkTest, FormStoringConnectedTrueConnectsWhileReadingAndReportsAgainWhenLoaded) {
  bus.Plug(ReplyDevice::Make());
  TGxLibUSB loaded(nullptr);
  loaded.BeginLoading();
  loaded.setFVID("$16C0");
  loaded.setFPID("$05DC");
  loaded.setFConnected(true);
  loaded.SetBufferSize(4096);
  EXPECT_EQ(loaded.DevBuffer.size(), 1024u) << "the buffer follows once loading ends";
  Record(loaded);
  loaded.Loaded();
  EXPECT_EQ(loaded.DevBuffer.size(), 4096u);
  EXPECT_EQ(Events(), (Names{"connected"}));

  TGxLibUSB idle(nullptr);
  idle.BeginLoading();
  Record(idle);
  idle.Loaded();
  EXPECT_EQ(Events(), (Names{"connected", "disconnected"}));
}

TEST_F(LinkTest, BufferSizeIsClampedAndResizesTheBufferAtRunTime) {
  const std::pair<int32_t, int32_t> cases[] = {
      {100, 256}, {256, 256}, {100000, 65634}, {65634, 65634}, {2048, 2048}, {-5, 256}};
  link.DevBuffer[0] = 0xAB;
  for (const auto& [written, stored] : cases) {
    link.SetBufferSize(written);
    EXPECT_EQ(link.BufferSize(), stored);
    EXPECT_EQ(link.DevBuffer.size(), static_cast<size_t>(stored));
  }
  EXPECT_EQ(link.DevBuffer[0], 0xAB) << "contents are kept";
  EXPECT_EQ(link.DevBuffer[1500], 0) << "new bytes are zero";
}

TEST_F(LinkTest, TransfersOnAClosedLinkFailAndLeaveTheBufferAlone) {
  auto device = ReplyDevice::Make();
  bus.Plug(device);
  for (size_t i = 0; i < link.DevBuffer.size(); ++i) link.DevBuffer[i] = static_cast<uint8_t>(i);
  const TOBuf before = link.DevBuffer;
  Tusb_ctrl_setup frame;
  frame.msg.bRequest = SPI_XFER_BYTE;
  frame.msg.wLength = 1;

  EXPECT_FALSE(link.DevRead(SPI_XFER_BYTE, 0, 0, 1));
  EXPECT_FALSE(link.DevRead2(frame));
  EXPECT_EQ(link.DevRead3(frame), -1);
  EXPECT_FALSE(link.DevWrite(SET_LINE_A, 1, 0, 1));
  EXPECT_FALSE(link.DevWrite2(frame));
  EXPECT_FALSE(link.DevWriteOffset(SPI_WRITE_BLOCK, 0, 0, 4, 8));
  EXPECT_FALSE(link.DevWriteOffset2(frame, 8));
  EXPECT_FALSE(link.DevInterruptRead(0x81, 8, 100));
  EXPECT_FALSE(link.DevInterruptWrite(0x01, "abcd", 4, 100));
  EXPECT_EQ(link.DevBuffer, before);
  EXPECT_EQ(device->TransferCount(), 0);
}

class OpenLinkTest : public LinkTest {
 protected:
  void SetUp() override {
    bus.Plug(device);
    link.ConnectUSB("16C0", "05DC");
    ASSERT_TRUE(link.Connected());
  }
  std::shared_ptr<ReplyDevice> device = ReplyDevice::Make();
};

TEST_F(OpenLinkTest, ReadsAndWritesUseVendorFramingAndTheBufferSlices) {
  link.DevBuffer[8] = 0x11;
  link.DevBuffer[9] = 0x22;
  ASSERT_TRUE(link.DevWriteOffset(SPI_WRITE_BLOCK, 3, 4, 2, 8));
  device->reply = "\x5A";
  ASSERT_TRUE(link.DevRead(SPI_XFER_BYTE, 0x42, 0, 1));
  EXPECT_EQ(link.DevBuffer[0], 0x5A);

  const auto& log = device->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bRequestType, 0x40);
  EXPECT_EQ(log[0].bRequest, SPI_WRITE_BLOCK);
  EXPECT_EQ(log[0].wValue, 3);
  EXPECT_EQ(log[0].wIndex, 4);
  EXPECT_EQ(log[0].data, (std::vector<uint8_t>{0x11, 0x22}));
  EXPECT_EQ(log[1].bRequestType, 0xC0);
  EXPECT_EQ(log[1].wValue, 0x42);
}

TEST_F(OpenLinkTest, FrameReadTerminatesTheReply) {
  std::fill(link.DevBuffer.begin(), link.DevBuffer.end(), 0xFF);
  device->reply = "abc";
  Tusb_ctrl_setup frame;
  frame.msg.bRequest = I2C_READ;
  frame.msg.wLength = 16;
  EXPECT_TRUE(link.DevRead2(frame));
  EXPECT_EQ(link.DevBuffer[3], 0);
  EXPECT_EQ(link.GetStrFromBuffer(), "abc");

  device->reply = "";
  EXPECT_EQ(link.DevRead3(frame), 0) << "an empty reply is a count of 0, not an error";
  EXPECT_EQ(link.DevBuffer[0], 0);
}

TEST_F(OpenLinkTest, OnlyTheOffsetBlockWriteCountsZeroBytesAsFailure) {
  Tusb_ctrl_setup frame;
  frame.msg.bRequest = SPI_WRITE_BLOCK;
  frame.msg.wLength = 0;
  EXPECT_TRUE(link.DevWrite2(frame));
  EXPECT_FALSE(link.DevWriteOffset2(frame, 0));
  frame.msg.wLength = 3;
  EXPECT_TRUE(link.DevWriteOffset2(frame, 5));
  EXPECT_EQ(device->TransferCount(), 3) << "all three requests reached the device";
}

TEST_F(OpenLinkTest, FailedTransfersReportFalseWithoutChangingTheLink) {
  device->FailTransfer(1);
  EXPECT_FALSE(link.DevWrite(SET_LINE_B, 1, 0, 1));
  Tusb_ctrl_setup frame;
  frame.msg.bRequest = I2C_READ;
  frame.msg.wLength = 1;
  device->FailTransfer(1, -110);
  EXPECT_EQ(link.DevRead3(frame), -110);
  EXPECT_TRUE(link.Connected());
  EXPECT_TRUE(link.DevWrite(SET_LINE_B, 1, 0, 1));
}

TEST_F(OpenLinkTest, TransfersReachingOutsideTheBufferAreRefused) {
  const auto size = static_cast<uint16_t>(link.DevBuffer.size());
  Tusb_ctrl_setup whole;
  whole.msg.bRequest = I2C_READ;
  whole.msg.wLength = size;  // no room left for the terminating 0
  Tusb_ctrl_setup block;
  block.msg.bRequest = SPI_WRITE_BLOCK;
  block.msg.wLength = 16;

  EXPECT_FALSE(link.DevRead(I2C_READ, 0, 0, static_cast<uint16_t>(size + 1)));
  EXPECT_FALSE(link.DevRead2(whole));
  EXPECT_EQ(link.DevRead3(whole), -1);
  EXPECT_FALSE(link.DevWrite(SPI_WRITE_BLOCK, 0, 0, static_cast<uint16_t>(size + 1)));
  EXPECT_FALSE(link.DevWriteOffset(SPI_WRITE_BLOCK, 0, 0, 16, size - 15));
  EXPECT_FALSE(link.DevWriteOffset(SPI_WRITE_BLOCK, 0, 0, 1, -1));
  EXPECT_FALSE(link.DevWriteOffset2(block, size - 15));
  EXPECT_FALSE(link.DevInterruptRead(0x81, size + 1, 10));
  EXPECT_FALSE(link.DevInterruptRead(0x81, -1, 10));
  EXPECT_FALSE(link.DevInterruptWrite(0x01, "abc", 4, 10)) << "longer than the data";
  EXPECT_EQ(device->TransferCount(), 0);

  // The edges themselves still go through.
  EXPECT_TRUE(link.DevWriteOffset(SPI_WRITE_BLOCK, 0, 0, 16, size - 16));
  whole.msg.wLength = static_cast<uint16_t>(size - 1);
  EXPECT_TRUE(link.DevRead2(whole));
}

TEST_F(OpenLinkTest, InterruptTransfersGoThroughTheBuffer) {
  device->reply = "xy";
  ASSERT_TRUE(link.DevInterruptRead(0x81, 8, 100));
  EXPECT_EQ(link.GetStrFromBuffer().substr(0, 2), "xy");

  ASSERT_TRUE(link.DevInterruptWrite(0x01, "hello", 3, 100));
  EXPECT_EQ(std::string(link.DevBuffer.begin(), link.DevBuffer.begin() + 3), "hel");
  ASSERT_EQ(device->Log().size(), 2u);
  EXPECT_EQ(device->Log()[0].endpoint, 0x81);
  EXPECT_EQ(device->Log()[1].data, (std::vector<uint8_t>{'h', 'e', 'l'}));
  EXPECT_EQ(device->Log()[1].endpoint, 0x01);
}

TEST_F(OpenLinkTest, UnpluggedBridgeFailsTransfersButTheLinkKeepsItsState) {
  bus.Unplug(*device);
  EXPECT_FALSE(link.DevWrite(SET_LINE_A, 0, 0, 1));
  EXPECT_TRUE(link.Connected()) << "only the hot-plug path notices a pull";
}

TEST_F(OpenLinkTest, DestructionClosesTheHandleSilently) {
  {
    TGxLibUSB second(nullptr);
    second.ConnectUSB("16C0", "05DC");
    ASSERT_TRUE(second.Connected());
    EXPECT_EQ(bus.OpenHandleCount(), 2);
    Record(second);
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(bus.OpenHandleCount(), 1);
}

TEST_F(OpenLinkTest, ClearDevBufZeroesTheWholeBuffer) {
  std::fill(link.DevBuffer.begin(), link.DevBuffer.end(), 0x77);
  link.ClearDevBuf();
  EXPECT_EQ(std::count(link.DevBuffer.begin(), link.DevBuffer.end(), 0), 1024);
  EXPECT_EQ(link.GetStrFromBuffer(), "");
}

TEST(LinkBasics, DefaultsAndSplitting) {
  TGxLibUSB link(nullptr);
  EXPECT_EQ(link.Version(), "1.0");
  EXPECT_EQ(link.BufferSize(), 1024);
  EXPECT_EQ(link.DevBuffer, TOBuf(1024, 0));
  EXPECT_EQ(link.InterfaceIndex(), 0);
  EXPECT_FALSE(link.Connected());

  TStringList pieces;
  TGxLibUSB::SplitStr("a#b#", "#", pieces);
  EXPECT_EQ(pieces.Items(), (std::vector<std::string>{"a", "b", ""}));
  TGxLibUSB::SplitStr("USB#VID_16C0&PID_05DC#5&1", "#", pieces);
  ASSERT_EQ(pieces.Count(), 3);
  TGxLibUSB::SplitStr(pieces[1], "&", pieces);
  EXPECT_EQ(pieces.Items(), (std::vector<std::string>{"VID_16C0", "PID_05DC"}));
}

}  // namespace
}  // namespace orvex
