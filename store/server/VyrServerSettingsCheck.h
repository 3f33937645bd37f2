#pragma once

// What a console's new settings must pass before the server saves them: the start's own checks,
// so that no write keeps the server from starting again, and places the database and the backup
// run can use.
//
// Thread: the service loop (a console's apply); tries ports and looks at folders, locks nothing.

#include <string>

#include "store/server/VyrServerSettings.h"

// The ports the server's two listeners hold now; 0 for one that does not listen.
struct THeldPorts {
  int VyrClientsPort = 0;
  int VyrGUIPort = 0;
};

// Why the server refuses a console's settings `data` (empty when it takes them), `current` being
// the record it runs with. A value the console writes back unchanged is taken, whatever place or
// port the registry gave it. A changed port (but 0, a free one) must differ from the other port
// and be one a listener can bind now, unless its own listener holds it; the store port and the
// console port never share a number. A changed backup location must be an existing folder the
// server can write, in the data folder, links resolved; a changed database file must lie in the
// data folder.
std::string RefusedConsoleSettings(const TVyrServerFormData& data,
                                   const TVyrServerFormData& current, const THeldPorts& held);
