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

// Whether a listener can be given `port`: 1 to 65535, or 0 for a free one the system chooses. A
// socket address holds 16 bits, so any other number would be taken modulo 65536.
bool IsListenPort(int port);
// Why a listener refuses a port IsListenPort does not take.
inline constexpr std::string_view kListenPortOutOfRange =
    "port out of range: ports are 1 to 65535, or 0 for a free one";

// Adds one to the use count; true (the library is always there). Any thread.
bool StartWinSock();
// Takes one from the use count. Any thread.
void StopWinSock();
// The use count now; the library counts as started while it is above 0.
int WinSockUseCount();
