#pragma once

// A scratch pad's text box. A paste goes into the document as plain text in one insertion:
// the stock paste first builds a document fragment of the clipboard's text, which for a pasted
// trace of megabytes more than doubles the time the window is held up.

#include <QPlainTextEdit>

class TScratchPadMemo : public QPlainTextEdit {
 public:
  explicit TScratchPadMemo(QWidget* parent) : QPlainTextEdit(parent) {}

 protected:
  void insertFromMimeData(const QMimeData* source) override;
};
