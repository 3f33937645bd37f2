/*
 * Tests the Qt device on PDF output, which needs no installed printer. It covers a whole
 * line-printer job, RTF documents spread over pages, and a job whose file cannot be written. Each
 * PDF is read back and its pages are counted.
 */
#include "tools/logviewer/printing/QtPrintDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPrinter>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/UtilsFileSystem.h"
#include "tools/logviewer/printing/UCLinePrinter.h"

namespace {

// The application printing needs, made on first use.
void App() {
  // The offscreen platform lets the application start without a display; it must be set before the
  // application is built.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static, so the application is built once for all tests, and argc and argv outlive it as Qt
  // requires.
  static int argc = 1;
  static char name[] = "logviewer_printing_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

// The number of pages a PDF holds.
size_t PdfPages(const std::string& bytes) {
  size_t pages = 0;
  for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
       at = bytes.find("/Type /Page", at + 1))
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  return pages;
}

TEST(QtPrintDevice, PrintsAPdfWhereNoPrinterExists) {
  App();

  const std::filesystem::path pdf = std::filesystem::temp_directory_path() /
                                    ("line_printer_" + std::to_string(getpid()) + ".pdf");
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  TQtPrintDevice device(printer);
  EXPECT_GT(device.PixelsPerInchX(), 0);
  EXPECT_GT(device.PrintableWidth(), 0);
  EXPECT_LE(device.PrintableWidth(), device.PhysicalWidth());

  TUCLinePrinter linePrinter(device);
  linePrinter.Font = {"", 8};
  linePrinter.PrintTitle = "Caf\xE9 report";
  linePrinter.TitleOnPrintout = TPrintTitlePlacement::TopOfPage;
  linePrinter.PrintPageNumbers = true;
  std::string text;
  // 200 lines at 8 points need more than one page. The bytes above 127 in the title and the lines
  // go through the device's Windows-1252 conversion.
  for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + " \xE9t\xE9\r\n";
  linePrinter.PrintText(text);

  std::string bytes;
  // PrintText ends the job, so the PDF is complete by this point.
  ASSERT_TRUE(LoadFileToStr(pdf.string(), bytes));
  EXPECT_TRUE(bytes.starts_with("%PDF"));
  EXPECT_GE(PdfPages(bytes), 2u);
  std::filesystem::remove(pdf);
}

TEST(QtPrintDevice, RtfDocumentsOverAsManyPagesAsTheyTake) {
  App();
  const std::filesystem::path pdf =
      std::filesystem::temp_directory_path() / ("rtf_pages_" + std::to_string(getpid()) + ".pdf");
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  TQtPrintDevice device(printer);
  TUCLinePrinter linePrinter(device);
  const TPrintRect area = linePrinter.GetPrintRect();
  std::string longReport = "{\\rtf1\\fs16 ";
  // RTF's \fs counts half-points, so these 300 lines are set at 8 points.
  for (int line = 0; line < 300; ++line) longReport += "line " + std::to_string(line) + " \\par ";
  // PrintRtf needs the painter that BeginJob makes, so the job is driven by hand here.
  device.BeginJob("");
  EXPECT_EQ(device.PrintRtf("{\\rtf1\\b Short\\b0  report\\par}", area), 1);
  device.NewPage();
  const int pages = device.PrintRtf(longReport + "}", area);
  EXPECT_GT(pages, 1);
  device.EndJob();
  std::string bytes;
  ASSERT_TRUE(LoadFileToStr(pdf.string(), bytes));
  // The short document's one page plus every page of the long one.
  EXPECT_EQ(PdfPages(bytes), static_cast<size_t>(1 + pages));
  std::filesystem::remove(pdf);
}

TEST(QtPrintDevice, AFileThatCannotBeWrittenFailsTheJob) {
  App();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  // No folder can be made under /proc, so the painter cannot start and BeginJob throws.
  printer.setOutputFileName(QStringLiteral("/proc/no-such-folder/out.pdf"));
  TQtPrintDevice device(printer);
  EXPECT_THROW(device.BeginJob("x"), std::runtime_error);
}

}  // namespace
