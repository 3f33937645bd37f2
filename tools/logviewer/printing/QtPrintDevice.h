#pragma once

// The viewer's printing device on a QPrinter: the system's printer, or a PDF file.

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <memory>

#include "tools/logviewer/printing/PrintDevice.h"

class QPrinter;

// True when the system has a printer to print on.
bool PrinterInstalled();

// The printer outlives the device. One thread at a time: a job may run on a worker thread, as Qt
// paints on a printer from any thread.
class TQtPrintDevice : public TPrintDevice {
 public:
  explicit TQtPrintDevice(QPrinter& printer);
  ~TQtPrintDevice() override;

  int PixelsPerInchX() const override;
  int PixelsPerInchY() const override;
  int PhysicalWidth() const override;
  int PhysicalHeight() const override;
  int PhysicalOffsetX() const override;
  int PhysicalOffsetY() const override;
  int PrintableWidth() const override;
  int PrintableHeight() const override;

  // Fails with std::runtime_error when the printer cannot start the job.
  void BeginJob(const std::string& title) override;
  void SetFont(const TPrintFont& font) override;
  int LineHeight() const override;
  int TextWidth(std::string_view text) const override;
  void TextOut(int x, int y, std::string_view text, const TPrintRect& clip) override;
  int PrintRtf(std::string_view rtf, const TPrintRect& area) override;
  void NewPage() override;
  // Fails with std::runtime_error when the printer reports an error in the job.
  void EndJob() override;

 private:
  QPrinter& printer_;
  std::unique_ptr<QPainter> painter_;
  QFont font_;
  // The font's, kept: measuring is most of wrapping a long text.
  QFontMetrics metrics_;
};
