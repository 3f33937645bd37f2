#pragma once

// The text documents the log viewer carries inside its program ("MSGDEFS", the message
// definitions, and "EXCEPTIONDEFS", the Pellix-Server exceptions), embedded at build time.

#include <string_view>

// The document of that resource name (exact case); empty when there is none.
std::string_view FindTextResource(std::string_view name);
