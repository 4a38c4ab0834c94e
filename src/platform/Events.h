#pragma once

#include <functional>

namespace orvex {

class TObject;

// The framework's notify event: Sender is the component that fires it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace orvex
