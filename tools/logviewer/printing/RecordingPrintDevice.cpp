/*
 * Records each job title, text and document together with the page it lands on. A job starts on
 * page 1 and NewPage counts on from there, so the recorded pages are 1-based.
 */
#include "tools/logviewer/printing/RecordingPrintDevice.h"

void TRecordingPrintDevice::BeginJob(const std::string& title) {
  JobTitles.push_back(title);
  Pages = 1;
}

int TRecordingPrintDevice::TextWidth(std::string_view text) const {
  return static_cast<int>(text.size()) * CharWidth;
}

void TRecordingPrintDevice::TextOut(int x, int y, std::string_view text, const TPrintRect& clip) {
  Texts.push_back({Pages, x, y, std::string(text), clip});
}

int TRecordingPrintDevice::PrintRtf(std::string_view rtf, const TPrintRect& area) {
  Documents.push_back({Pages, std::string(rtf), area});
  return 1;
}
