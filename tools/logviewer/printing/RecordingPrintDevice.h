#pragma once

// A printing device that prints nothing and records every call, with a fixed geometry and
// fixed-width characters, so tests see exactly what a job would print where.

#include <string>
#include <vector>

#include "tools/logviewer/printing/PrintDevice.h"

class TRecordingPrintDevice : public TPrintDevice {
 public:
  struct TTextOut {
    int Page;  // 1-based
    int X;
    int Y;
    std::string Text;
    TPrintRect Clip;
  };

  // The geometry: an A4 sheet at 100 pixels an inch with a quarter-inch unprintable border.
  int DpiX = 100;
  int DpiY = 100;
  int SheetWidth = 827;
  int SheetHeight = 1169;
  int OffsetX = 25;
  int OffsetY = 25;
  int AreaWidth = 777;
  int AreaHeight = 1119;
  int CharWidth = 10;
  int FontLineHeight = 16;

  int PixelsPerInchX() const override { return DpiX; }
  int PixelsPerInchY() const override { return DpiY; }
  int PhysicalWidth() const override { return SheetWidth; }
  int PhysicalHeight() const override { return SheetHeight; }
  int PhysicalOffsetX() const override { return OffsetX; }
  int PhysicalOffsetY() const override { return OffsetY; }
  int PrintableWidth() const override { return AreaWidth; }
  int PrintableHeight() const override { return AreaHeight; }

  void BeginJob(const std::string& title) override;
  void SetFont(const TPrintFont& font) override { Font = font; }
  int LineHeight() const override { return FontLineHeight; }
  int TextWidth(std::string_view text) const override;
  void TextOut(int x, int y, std::string_view text, const TPrintRect& clip) override;
  // Takes one page.
  int PrintRtf(std::string_view rtf, const TPrintRect& area) override;
  void NewPage() override { ++Pages; }
  void EndJob() override { ++JobsEnded; }

  // What was recorded.
  std::vector<std::string> JobTitles;
  int JobsEnded = 0;
  int Pages = 0;
  TPrintFont Font;
  std::vector<TTextOut> Texts;
  struct TDocument {
    int Page;  // where it starts
    std::string Rtf;
    TPrintRect Area;
  };
  std::vector<TDocument> Documents;
};
