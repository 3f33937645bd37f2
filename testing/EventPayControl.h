#pragma once

// A payment control whose events the test raises itself, in any order and with any arguments,
// and whose properties the test sets: for what the simulated control never does (an unknown
// receipt type, an event no call asked for). Calls are only counted, or refused. Test support only.

#include <map>
#include <span>
#include <vector>

#include "platform/paycontrol/PayControl.h"

namespace testing_support {

class EventPayControl final : public platform::PayControl {
 public:
  platform::PayValue GetProperty(platform::DispId id) override {
    const auto found = properties_.find(id);
    if (found != properties_.end()) return found->second;
    const platform::PayPropertyInfo* info = platform::FindPayProperty(id);
    if (info == nullptr) throw platform::PayControlError("Unknown name.");
    return platform::DefaultValue(info->type);
  }
  void SetProperty(platform::DispId id, const platform::PayValue& value) override {
    properties_[id] = value;
  }
  void Invoke(platform::DispId id, std::span<const platform::PayValue>) override {
    invoked.push_back(id);
    if (refuseCalls) throw platform::PayControlError("Call refused.");
  }

  void Raise(platform::PayEvent event, std::vector<platform::PayValue> args = {}) {
    RaiseEvent(event, args);
  }

  std::vector<platform::DispId> invoked;
  // Every call is counted, then refused as a control refuses a call it cannot take.
  bool refuseCalls = false;

 private:
  std::map<platform::DispId, platform::PayValue> properties_;
};

}  // namespace testing_support
