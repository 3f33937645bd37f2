#pragma once

// Brings an embedded store database up to the current schema, step by step in a fixed order:
// tables, columns, indexes and views that are missing are added from the schema file
// (VyrDBAccessSchema.sql), stored track-2 data is purged once, and the version line is traced.
// Every step tests first, so a run on an up-to-date database only reads the catalog; a step that
// changes something does it in one database transaction, so a failure leaves it undone.
//
// Thread: the thread that owns the connection, while no other statement runs on it.

#include <string>

#include "platform/odbc/Connection.h"
#include "platform/registry/Registry.h"

struct TAccessUpgradeOptions {
  // On: stored track-2 data is kept and never purged.
  bool AccessAddTrack2ForOfflineTxns = false;
  // Where "AccessDataUpdateComplete" remembers that the purge ran.
  platform::Hive RegistryHive = platform::Hive::LocalMachine;
  std::string RegistryKey;
};

// The schema steps of UpdateToCurrentVersion. Raises OdbcError at the first step that fails; the
// steps before it stay done, that step and the ones after are not run. `sender` names the module
// in the trace.
void UpgradeAccessSchema(platform::odbc::Connection& connection,
                         const TAccessUpgradeOptions& options, const char* sender);
