#pragma once

// What storehub tells on standard error once it has started: where it listens, where its
// database and trace are, and how it is stopped. A newcomer reads it; the black-box tests read
// the console port from it.

#include <string>

class TVyrServer;

// Lines that each begin "storehub: ", the console port's line
// "storehub: consoles on port <n> ...".
std::string StorehubStartNotice(TVyrServer& server);
