#pragma once

// A USB device on the virtual bus: its descriptors and string descriptors, faults on the
// open and claim paths, a log of every transfer, and fault injection on transfers.
// Subclasses (the bridge) answer the transfers themselves.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbApi.h"

namespace orvex::sim {

class VirtualUsbBus;

struct DeviceIdentity {
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
  uint16_t bcdDevice = 0;
  // String descriptor index -> text as the device sends it (8-bit, untrusted length).
  std::map<int, std::string> strings;
};

struct TransferRecord {
  enum class Kind : uint8_t { Control, InterruptRead, InterruptWrite };
  Kind kind = Kind::Control;
  uint8_t bRequestType = 0;
  uint8_t bRequest = 0;
  uint16_t wValue = 0;
  uint16_t wIndex = 0;
  uint16_t wLength = 0;      // control: data stage length; interrupt: size asked for
  int endpoint = 0;          // interrupt transfers only
  std::vector<uint8_t> data; // OUT: the data stage sent; IN: the reply bytes received
  int result = 0;            // what the transfer returned to the host
  double duration_us = 0;    // estimated wire time, when the device has a cost model
};

class VirtualDevice {
 public:
  explicit VirtualDevice(DeviceIdentity identity);
  virtual ~VirtualDevice();
  VirtualDevice(const VirtualDevice&) = delete;
  VirtualDevice& operator=(const VirtualDevice&) = delete;

  const DeviceIdentity& Identity() const { return identity_; }
  DeviceIdentity& MutableIdentity() { return identity_; }
  bool Plugged() const { return bus_ != nullptr; }

  // Open and claim behaviour of the device as the host sees it.
  void SetOpenFails(bool fails) { open_fails_ = fails; }
  bool OpenFails() const { return open_fails_; }
  void SetClaimResult(int result) { claim_result_ = result; }
  int ClaimResult() const { return claim_result_; }
  void SetClaimThrows(bool throws) { claim_throws_ = throws; }
  bool ClaimThrows() const { return claim_throws_; }

  // Fault injection, counted over all transfers from now on (1 = the next transfer).
  // A failed transfer returns failure_result and reaches no chip.
  void FailTransfer(int nth, int failure_result = -5);
  // After n more transfers the device is pulled from its bus (once the n-th has returned);
  // its handles fail from then on.
  void UnplugAfterTransfers(int n);

  const std::vector<TransferRecord>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Long runs (benchmarks, whole-chip reads) switch the log off; counting goes on.
  void SetLogging(bool enabled) { logging_ = enabled; }
  int TransferCount() const { return transfer_count_; }

  // Entry points of the bus: count, inject faults, log, then ask the subclass.
  int HandleControl(const usb_ctrl_setup& setup, uint8_t* data);
  int HandleInterruptRead(int ep, uint8_t* data, int size, int timeout_ms);
  int HandleInterruptWrite(int ep, const uint8_t* data, int size, int timeout_ms);

 protected:
  // data holds wLength bytes: the data stage of an OUT request, or room for the reply of
  // an IN request. Returns the byte count transferred, or a negative error (a stall by
  // default: an unknown request).
  virtual int ControlTransfer(const usb_ctrl_setup& setup, uint8_t* data);
  virtual int InterruptRead(int ep, uint8_t* data, int size, int timeout_ms);
  virtual int InterruptWrite(int ep, const uint8_t* data, int size, int timeout_ms);
  // Estimated wire time of the transfer just answered; 0 without a cost model.
  virtual double TransferDurationUs(const TransferRecord& record) const;

 private:
  friend class VirtualUsbBus;
  // Applies the injected faults; returns the failure result when this transfer fails.
  std::optional<int> BeginTransfer();
  void EndTransfer(TransferRecord record);
  bool TakeUnplugRequest();

  DeviceIdentity identity_;
  VirtualUsbBus* bus_ = nullptr;
  bool open_fails_ = false;
  int claim_result_ = 0;
  bool claim_throws_ = false;
  int transfer_count_ = 0;
  std::optional<int> fail_at_;
  int fail_result_ = -5;
  std::optional<int> unplug_at_;
  bool unplug_requested_ = false;
  std::vector<TransferRecord> log_;
  bool logging_ = true;
};

}  // namespace orvex::sim
