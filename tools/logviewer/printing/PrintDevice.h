#pragma once

// What the viewer's printing needs of a printer: its geometry in device pixels, text measuring in
// the chosen font, and placing text and formatted documents on pages. QtPrintDevice drives a real
// printer (or a PDF file); RecordingPrintDevice records every call for tests.

#include <string>
#include <string_view>

struct TPrintRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TPrintRect&) const = default;
};

struct TPrintFont {
  std::string Name;  // empty: the platform's default family
  int Size = 10;     // points
};

// Owned by the caller of a print job; one thread at a time (a job may run on a worker thread).
class TPrintDevice {
 public:
  virtual ~TPrintDevice() = default;

  virtual int PixelsPerInchX() const = 0;
  virtual int PixelsPerInchY() const = 0;
  // The whole sheet.
  virtual int PhysicalWidth() const = 0;
  virtual int PhysicalHeight() const = 0;
  // Where the printable area starts on the sheet.
  virtual int PhysicalOffsetX() const = 0;
  virtual int PhysicalOffsetY() const = 0;
  // The printable area, whose top-left corner is the origin of TextOut.
  virtual int PrintableWidth() const = 0;
  virtual int PrintableHeight() const = 0;

  // Starts a job of that name on its first page.
  virtual void BeginJob(const std::string& title) = 0;
  virtual void SetFont(const TPrintFont& font) = 0;
  // The font's height plus its external leading.
  virtual int LineHeight() const = 0;
  // The printed width of a Windows-1252 text in the current font.
  virtual int TextWidth(std::string_view text) const = 0;
  // Prints the text with its top-left corner at (x, y), clipped to `clip`.
  virtual void TextOut(int x, int y, std::string_view text, const TPrintRect& clip) = 0;
  // Prints an RTF document laid out over the width of `area`, from the top of the current page
  // and on as many further pages as it takes (it starts them); the pages it printed on.
  virtual int PrintRtf(std::string_view rtf, const TPrintRect& area) = 0;
  // Fails with std::runtime_error when the printer cannot start the page.
  virtual void NewPage() = 0;
  virtual void EndJob() = 0;
};
