// The second viewer process of the scratch pad's cross-process tests: a scratch pad window sharing
// the registry folder of $QUILLANE_REGISTRY_DIR with the test.
//
//   tracelens_scratch_pad_peer <text>
//     on the offscreen platform: types "ready" into Pad5; once its own re-reading shows <text> in
//     Pad3, types <text> into Pad1 and exits 0. Exits 1 when <text> has not come within ten
//     seconds.
//   tracelens_scratch_pad_peer --await <text>
//     on the offscreen platform: prints "ready" once it has read the pads, and exits 0 once its
//     own re-reading shows Pad1 beginning with <text>, printing "longest_wait_ms=N", the longest
//     its window thread was held up since it was ready. Exits 1 when that has not come within two
//     minutes of being ready.
//   tracelens_scratch_pad_peer --shown
//     on the X display of $DISPLAY: opens the window as the viewer's button does, types "shown"
//     into Pad5 once the window is active, and runs until it is killed; what the user types is
//     saved as it comes.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/ui/ScratchPadForm.h"

namespace {

int EchoText(int argc, char** argv) {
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

int AwaitText(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString expected = platform::ToQString(argv[2]);
  TRVScratchPadForm pads(nullptr);
  // Once ready, the longest time the window thread went without running this timer.
  using Clock = std::chrono::steady_clock;
  bool ready = false;
  Clock::time_point last;
  Clock::duration longest{};
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, &pads, [&] {
    const Clock::time_point now = Clock::now();
    if (ready) longest = std::max(longest, now - last);
    last = now;
    if (ready || !pads.Settled()) return;
    ready = true;
    std::printf("ready\n");
    std::fflush(stdout);
    // Longer than the test may run: a loaded machine writes a full hive slowly.
    QTimer::singleShot(120'000, &pads, [] {
      std::fprintf(stderr, "tracelens_scratch_pad_peer: the text did not come\n");
      QApplication::exit(1);
    });
  });
  ticks.start(10);
  // Pad1's first line: the whole pad is a megabyte, too much to read at every change.
  QObject::connect(pads.Pad(0), &QPlainTextEdit::textChanged, &pads, [&] {
    if (!pads.Pad(0)->document()->firstBlock().text().startsWith(expected)) return;
    std::printf("longest_wait_ms=%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    std::fflush(stdout);
    QApplication::exit(0);
  });
  return QApplication::exec();
}

int ShowForTyping(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  TRVScratchPadForm pads(nullptr);
  QTimer active;
  QObject::connect(&active, &QTimer::timeout, &pads, [&] {
    if (!pads.isActiveWindow()) return;
    active.stop();
    pads.Pad(4)->setPlainText(QStringLiteral("shown"));
  });
  pads.show();
  active.start(10);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--shown") == 0) return ShowForTyping(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--await") == 0) return AwaitText(argc, argv);
  if (argc == 2) return EchoText(argc, argv);
  std::fprintf(stderr, "usage: tracelens_scratch_pad_peer <text> | --await <text> | --shown\n");
  return 2;
}
