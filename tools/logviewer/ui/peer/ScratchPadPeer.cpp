// The second viewer process of the scratch pad's cross-process test: a scratch pad window on the
// offscreen platform, sharing the registry folder of $QUILLANE_REGISTRY_DIR with the test.
//
//   tracelens_scratch_pad_peer <text>
//     types "ready" into Pad5; once its own re-reading shows <text> in Pad3, types <text> into
//     Pad1 and exits 0. Exits 1 when <text> has not come within ten seconds.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/ui/ScratchPadForm.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tracelens_scratch_pad_peer <text>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString expected = platform::ToQString(argv[1]);
  TRVScratchPadForm pads(nullptr);
  pads.show();
  QObject::connect(pads.Pad(2), &QPlainTextEdit::textChanged, &pads, [&] {
    if (pads.Pad(2)->toPlainText() != expected) return;
    // Typed after the re-reading that brought the text has ended, so that it is saved.
    QTimer::singleShot(0, &pads, [&] {
      pads.Pad(0)->setPlainText(expected);
      QApplication::exit(0);
    });
  });
  pads.Pad(4)->setPlainText(QStringLiteral("ready"));
  QTimer::singleShot(10'000, &pads, [] {
    std::fprintf(stderr, "tracelens_scratch_pad_peer: the text did not come\n");
    QApplication::exit(1);
  });
  return QApplication::exec();
}
