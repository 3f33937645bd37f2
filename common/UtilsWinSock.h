#pragma once

// Host name and address routines, and the counted start and stop of the sockets library that
// every listening component pairs. POSIX sockets need no start: the count is kept so the pairing
// stays visible and checkable.

#include <string>
#include <string_view>

// This computer's host name; empty on failure.
std::string GetLocalHostName();
// The first IPv4 address of the name, dotted; empty when it does not resolve.
std::string HostNameToIP(std::string_view hostName);
// The first IPv4 address of an interface that is up and not loopback; empty when there is none.
std::string GetLocalIPAddress();

// Adds one to the use count; true (the library is always there). Any thread.
bool StartWinSock();
// Takes one from the use count. Any thread.
void StopWinSock();
// The use count now; the library counts as started while it is above 0.
int WinSockUseCount();
