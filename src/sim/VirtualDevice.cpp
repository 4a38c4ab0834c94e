#include "sim/VirtualDevice.h"

#include <algorithm>
#include <utility>

namespace orvex::sim {

namespace {
// libusb 0.1 reports a stalled control request as -EPIPE.
constexpr int kStall = -32;
}  // namespace

VirtualDevice::VirtualDevice(DeviceIdentity identity) : identity_(std::move(identity)) {}

VirtualDevice::~VirtualDevice() = default;

void VirtualDevice::FailTransfer(int nth, int failure_result) {
  fail_at_ = transfer_count_ + nth;
  fail_result_ = failure_result;
}

void VirtualDevice::UnplugAfterTransfers(int n) { unplug_at_ = transfer_count_ + n; }

std::optional<int> VirtualDevice::BeginTransfer() {
  ++transfer_count_;
  if (unplug_at_ && transfer_count_ >= *unplug_at_) {
    unplug_at_.reset();
    unplug_requested_ = true;
  }
  if (fail_at_ && transfer_count_ == *fail_at_) {
    fail_at_.reset();
    return fail_result_;
  }
  return std::nullopt;
}

void VirtualDevice::EndTransfer(TransferRecord record) {
  record.duration_us = TransferDurationUs(record);
  if (logging_) log_.push_back(std::move(record));
}

bool VirtualDevice::TakeUnplugRequest() { return std::exchange(unplug_requested_, false); }

int VirtualDevice::HandleControl(const usb_ctrl_setup& setup, uint8_t* data) {
  TransferRecord record;
  record.kind = TransferRecord::Kind::Control;
  record.bRequestType = setup.bRequestType;
  record.bRequest = setup.bRequest;
  record.wValue = setup.wValue;
  record.wIndex = setup.wIndex;
  record.wLength = setup.wLength;
  const bool in = (setup.bRequestType & 0x80) != 0;
  if (!in && data != nullptr) record.data.assign(data, data + setup.wLength);

  if (const auto failure = BeginTransfer()) {
    record.result = *failure;
  } else {
    record.result = ControlTransfer(setup, data);
    // The reply is never longer than the room the host gave, whatever a model returned.
    if (in && record.result > 0 && data != nullptr)
      record.data.assign(data, data + std::min<int>(record.result, setup.wLength));
  }
  const int result = record.result;
  EndTransfer(std::move(record));
  return result;
}

int VirtualDevice::HandleInterruptRead(int ep, uint8_t* data, int size, int timeout_ms) {
  TransferRecord record;
  record.kind = TransferRecord::Kind::InterruptRead;
  record.endpoint = ep;
  record.wLength = static_cast<uint16_t>(size);
  if (const auto failure = BeginTransfer()) {
    record.result = *failure;
  } else {
    record.result = InterruptRead(ep, data, size, timeout_ms);
    if (record.result > 0) record.data.assign(data, data + std::min(record.result, size));
  }
  const int result = record.result;
  EndTransfer(std::move(record));
  return result;
}

int VirtualDevice::HandleInterruptWrite(int ep, const uint8_t* data, int size, int timeout_ms) {
  TransferRecord record;
  record.kind = TransferRecord::Kind::InterruptWrite;
  record.endpoint = ep;
  record.wLength = static_cast<uint16_t>(size);
  if (size > 0) record.data.assign(data, data + size);
  if (const auto failure = BeginTransfer()) {
    record.result = *failure;
  } else {
    record.result = InterruptWrite(ep, data, size, timeout_ms);
  }
  const int result = record.result;
  EndTransfer(std::move(record));
  return result;
}

int VirtualDevice::ControlTransfer(const usb_ctrl_setup&, uint8_t*) { return kStall; }

int VirtualDevice::InterruptRead(int, uint8_t*, int, int) { return kStall; }

int VirtualDevice::InterruptWrite(int, const uint8_t*, int, int) { return kStall; }

double VirtualDevice::TransferDurationUs(const TransferRecord&) const { return 0.0; }

}  // namespace orvex::sim
