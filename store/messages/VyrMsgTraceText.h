#pragma once

// A store-client text, received or sent, as a trace line may quote it. A transaction request
// keeps its layout with its card field masked by position: the card number keeps its first 6 and
// last 4 digits (blanks and dashes between its digits stay), and the track data after "=" is
// masked whole. By position, since there the number runs on from the amount before it and no scan
// of the text could tell where it starts. Every other field is masked as a text of its own
// (common/CardDataMask.h), so a card number a client puts in a reference or a response text, or
// a console in a request the server passes on, is masked too. The terminal's identifiers (the
// store-client ID of the frame and, in a connect, transaction or exception request, the CaID,
// CatID, PPID and original store-client ID; in the statistics reply and the configuration request
// the store-client ID) are whole parts of the result, so they read whole in the trace, where the
// rest is masked again as any text is. A text whose layout the codec does not know is quoted only
// as its 18-character frame and its length, so no card data of an unknown layout reaches the
// trace.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/TraceText.h"

// Who wrote a store text: the layouts differ by direction.
enum class TStoreTextSender : uint8_t { StoreClient, Server };

TTraceText TraceStoreText(std::string_view text,
                          TStoreTextSender sender = TStoreTextSender::StoreClient);
