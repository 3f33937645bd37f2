#pragma once

// The repairs the upgrade runs after the schema steps, each on a clean database a few reads and
// nothing else. Each runs in one database transaction: an error is traced ("Error", with the
// routine's name) and leaves the data as it was. Each answers whether it ran through.
//
// Thread: the thread that owns the connection, while no other statement runs on it. `sender`
// names the module in the trace.

#include "platform/odbc/Connection.h"

// When terminals share detail rows, points every terminal at the detail rows numbered like
// itself, where each of those exists (the pinpad too when it exists).
bool RelinkSharedTerminalRecords(platform::odbc::Connection& connection, const char* sender);
// Gives every terminal whose pinpad row is shared a copy of its own, then deletes the pinpad rows
// no terminal points to.
bool RebuildTerminalPinpadAssociations(platform::odbc::Connection& connection, const char* sender);
// Deletes every terminal whose CaID is "UNDEFINED" with its transactions, exceptions and the
// detail rows only it points to.
bool RemoveAllUndefinedTerminals(platform::odbc::Connection& connection, const char* sender);
// Deletes the detail rows no terminal points to.
bool RemoveUnallocatedRecords(platform::odbc::Connection& connection, const char* sender);
// Points every transaction of a known terminal whose pinpad row is missing at its terminal's
// pinpad, tracing how many there were.
bool ValidateTransactionPinpadLinks(platform::odbc::Connection& connection, const char* sender);
