#pragma once

// Creating the payment control by class identifier, as an automation host does. The identifier
// comes from one setting shared by every program that hosts the control: HKLM
// "Software\Quillane\Kestrova\Payment Control", text value "ClassID"; when it is missing or
// empty, the simulated control.

#include <memory>
#include <string>
#include <string_view>

#include "platform/paycontrol/EventPoster.h"
#include "platform/paycontrol/PayControl.h"
#include "platform/paycontrol/PayControlScreen.h"

namespace platform {

inline constexpr std::string_view kPayControlKey = "Software\\Quillane\\Kestrova\\Payment Control";
inline constexpr std::string_view kPayControlClassIdValue = "ClassID";
// The simulated control (SimulatedPayControl.h), by class identifier and by program name.
inline constexpr std::string_view kSimulatedPayControlClassId =
    "{6D1F3A52-0B7E-4C8D-9A35-5E2C71B0F4A9}";
inline constexpr std::string_view kSimulatedPayControlProgId = "Quillane.SimulatedPayControl";

// The class identifier the setting names, or the simulated control's.
std::string PayControlClassId();

// Creates the control of that class (identifier in braces, or program name; both without
// case), delivering its events through `poster`, which must outlive it. The simulated control
// shows its dialog and control panel on `screen` when one is given (a window program's); it must
// outlive the control. Throws PayControlError "Class not registered" for any other class.
std::unique_ptr<PayControl> CreatePayControl(std::string_view classId, EventPoster& poster,
                                             PayControlScreen* screen = nullptr);

}  // namespace platform
