#pragma once

// The transaction of one store command. Outside a batch it is the command's own: committed by
// Commit, rolled back when left without it. Inside a batch (a transaction already open on the
// connection, see TVyrDBConnection::EnableBatching) it does nothing: the batch's savepoint holds
// the command's work and the batch commits it.
//
// Thread: the connection's owner.

#include <optional>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Transaction.h"

class TVyrDBCommandTransaction {
 public:
  explicit TVyrDBCommandTransaction(platform::odbc::Connection& db);
  void Commit();

 private:
  std::optional<platform::odbc::Transaction> own_;
};
