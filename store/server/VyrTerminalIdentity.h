#pragma once

// Checks of a terminal's identity as a store client reports it.

#include <string>
#include <string_view>

// True when the CaID trimmed of blanks is empty and the trimmed CatID is empty or "00000000": a
// terminal that has not been set up yet.
bool CheckUndefinedTerminal(std::string_view caID, std::string_view catID);

// True for the acquirer letters A, B, C, E, L to Q, S, T, V to Y (upper case only).
bool IsValidAcquirerCode(char letter);

// The key that keeps a terminal's database commands in one order whatever module takes them
// (TVyrDBConnectionPool::Pick): its CaID, CatID and acquirer as the database compares them,
// without blanks at either end or case.
std::string TerminalOrderKey(std::string_view caID, std::string_view catID,
                             std::string_view acquirer);
