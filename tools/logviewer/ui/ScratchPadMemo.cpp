#include "tools/logviewer/ui/ScratchPadMemo.h"

#include <QMimeData>
#include <QTextCursor>

void TScratchPadMemo::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || source == nullptr || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // In place of the selection, as the stock paste, and one step to undo.
  QTextCursor cursor = textCursor();
  cursor.insertText(source->text());
  setTextCursor(cursor);
  ensureCursorVisible();
}
