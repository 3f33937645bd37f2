#pragma once

// The line list as one text for the printer or the clipboard ("Print" and "Copy (entire
// document)" of the standard view): a line for each line item, its stamp, module, function name
// in 30 characters and data separated by tabs, card data masked. A large log's lines are made by
// several threads, a block of lines each, and handed over in order, so that the text is never
// held twice.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tools/logviewer/model/WorkThreads.h"

class TDebugFileList;
class TDebugFileListItemBase;
struct TLineFields;

// Which items the text holds: those it accepts, every item without one. Any thread may call it
// while a text is made.
using TDocumentFilter = std::function<bool(const TDebugFileListItemBase& item)>;

// Appends the item's line, without a line break, to `out`; `fields` is working room.
void AppendDocumentLine(const TDebugFileListItemBase& item, TLineFields& fields, std::string& out);

// What BuildDocumentText handed over.
struct TDocumentText {
  size_t Lines = 0;
  bool Whole = true;  // false when a stop ended it early
};

// The threads worth making the text of a list of `items` items.
unsigned DocumentThreadCount(size_t items);

// About the size of the text of every item's line in the list, rarely less: room to reserve, so
// that a text made in one place is never moved while it grows.
size_t DocumentSizeHint(TDebugFileList& fileList);

// Hands the text to `append` on the calling thread, in order, a run of whole lines at a time, each
// line followed by CR LF. The lines are made by run.Threads threads (any list, as the items are
// only read); progress is the share of the items handed over. Should `append` throw, the threads
// are stopped and the exception passed on.
TDocumentText BuildDocumentText(TDebugFileList& fileList, const TDocumentFilter& passes,
                                const TWorkRun& run,
                                const std::function<void(std::string_view piece)>& append);
