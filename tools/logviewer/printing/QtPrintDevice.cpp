/*
 * Maps the print-device interface onto a QPrinter through a QPainter that exists only between
 * BeginJob and EndJob. The geometry comes from the printer's paper and page rectangles in device
 * pixels. Text arrives as Windows-1252 and is made a QString before Qt measures or draws it.
 * Measuring works at any time through metrics_, but TextOut and PrintRtf do nothing until BeginJob
 * has made the painter. Printer failures reach the caller as std::runtime_error.
 */
#include "tools/logviewer/printing/QtPrintDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <stdexcept>

#include "platform/rtf/RtfReader.h"
#include "platform/text/Cp1252.h"

namespace {

QString ToQString(std::string_view text) {
  return QString::fromStdU16String(platform::Cp1252ToUtf16(text));
}

}  // namespace

bool PrinterInstalled() { return !QPrinterInfo::availablePrinters().isEmpty(); }

// font_ is declared before metrics_, so it is built first. The metrics are taken for the printer,
// so widths and heights come in printer pixels.
TQtPrintDevice::TQtPrintDevice(QPrinter& printer) : printer_(printer), metrics_(font_, &printer_) {}

TQtPrintDevice::~TQtPrintDevice() = default;

int TQtPrintDevice::PixelsPerInchX() const { return printer_.logicalDpiX(); }
int TQtPrintDevice::PixelsPerInchY() const { return printer_.logicalDpiY(); }
int TQtPrintDevice::PhysicalWidth() const {
  return printer_.paperRect(QPrinter::DevicePixel).toRect().width();
}
int TQtPrintDevice::PhysicalHeight() const {
  return printer_.paperRect(QPrinter::DevicePixel).toRect().height();
}
int TQtPrintDevice::PhysicalOffsetX() const {
  // The printable area's left edge less the sheet's, both in device pixels: the width of the
  // unprintable border on that side.
  return printer_.pageRect(QPrinter::DevicePixel).toRect().left() -
         printer_.paperRect(QPrinter::DevicePixel).toRect().left();
}
int TQtPrintDevice::PhysicalOffsetY() const {
  return printer_.pageRect(QPrinter::DevicePixel).toRect().top() -
         printer_.paperRect(QPrinter::DevicePixel).toRect().top();
}
int TQtPrintDevice::PrintableWidth() const {
  return printer_.pageRect(QPrinter::DevicePixel).toRect().width();
}
int TQtPrintDevice::PrintableHeight() const {
  return printer_.pageRect(QPrinter::DevicePixel).toRect().height();
}

void TQtPrintDevice::BeginJob(const std::string& title) {
  printer_.setDocName(ToQString(title));
  painter_ = std::make_unique<QPainter>();
  // begin() on a printer starts the job. On failure the painter is dropped, so TextOut and
  // PrintRtf stay no-ops and EndJob does not end it again.
  if (!painter_->begin(&printer_)) {
    painter_.reset();
    throw std::runtime_error("The printer cannot start the print job");
  }
  // A font chosen by SetFont before the job reaches the painter here.
  painter_->setFont(font_);
}

void TQtPrintDevice::SetFont(const TPrintFont& font) {
  // Starts from a default QFont, so a family set earlier does not linger when Name is empty. A
  // size of zero or less keeps the default point size.
  font_ = QFont();
  if (!font.Name.empty()) font_.setFamily(ToQString(font.Name));
  font_.setPointSize(font.Size > 0 ? font.Size : font_.pointSize());
  metrics_ = QFontMetrics(font_, &printer_);
  if (painter_) painter_->setFont(font_);
}

int TQtPrintDevice::LineHeight() const { return metrics_.height() + metrics_.leading(); }

int TQtPrintDevice::TextWidth(std::string_view text) const {
  return metrics_.horizontalAdvance(ToQString(text));
}

void TQtPrintDevice::TextOut(int x, int y, std::string_view text, const TPrintRect& clip) {
  if (!painter_) return;
  // A QRect built from two corners holds both of them, so the clip is Right - Left + 1 pixels
  // wide.
  painter_->setClipRect(QRect(QPoint(clip.Left, clip.Top), QPoint(clip.Right, clip.Bottom)));
  // drawText places the baseline at the y it is given; adding the ascent puts the text's top at y.
  painter_->drawText(x, y + metrics_.ascent(), ToQString(text));
}

int TQtPrintDevice::PrintRtf(std::string_view rtf, const TPrintRect& area) {
  if (!painter_) return 0;
  QTextDocument document;
  // Laid out in the printer's own units, so the fonts keep their point sizes on paper.
  document.documentLayout()->setPaintDevice(&printer_);
  // The font for RTF text that names none; it is set before reading, so the read text takes it.
  document.setDefaultFont(QFont(QStringLiteral("Arial")));
  platform::ReadRtf(rtf, document);
  const QSizeF page(area.Right - area.Left, area.Bottom - area.Top);
  // Setting the page size splits the document into pages of the area's height, which pageCount
  // then counts.
  document.setPageSize(page);
  const int pages = document.pageCount();
  for (int index = 0; index < pages; ++index) {
    // The first page goes on the page that is already current. Each later page is started here,
    // and starting it may throw.
    if (index > 0) NewPage();
    const QRectF shown(0, index * page.height(), page.width(), page.height());
    painter_->save();
    // TextOut's clip rectangle would cut the document, so clipping is off while the document is
    // drawn; save and restore give the clip back afterwards.
    painter_->setClipping(false);
    // Shifting by area.Top - shown.top() puts the slice's top at the area's top: with a 969-pixel
    // page, the third slice begins at 1938 in the document.
    painter_->translate(area.Left, area.Top - shown.top());
    document.drawContents(painter_.get(), shown);
    painter_->restore();
  }
  return pages;
}

void TQtPrintDevice::NewPage() {
  if (!printer_.newPage()) throw std::runtime_error("The printer cannot start a new page");
}

void TQtPrintDevice::EndJob() {
  // Without a painter there is nothing to end, which counts as ended. The painter is dropped
  // before any throw, so the next BeginJob starts afresh.
  const bool ended = !painter_ || painter_->end();
  painter_.reset();
  if (!ended || printer_.printerState() == QPrinter::Error)
    throw std::runtime_error("The printer could not finish the print job");
}
