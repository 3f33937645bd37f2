#pragma once

// The tools window ("Debug Tools"): the hex and escape conversions of pasted text, and the
// AS2805 breakdown of pasted hex digits, each run on every change of its input.
//
// Thread: the window thread.

#include <QDialog>

#include "platform/dialogs/Dialogs.h"

class QButtonGroup;
class QPlainTextEdit;

class TDebugTools : public QDialog {
 public:
  // `dialogs` shows the error boxes; it outlives the window.
  TDebugTools(QWidget* owner, platform::Dialogs& dialogs);

  // The chosen conversion of the whole input into the output; on a conversion error an error
  // box, and the output keeps its text.
  void MemoInputChange();
  // The AS2805 breakdown of the input into its output, errors as above.
  void MemoInputAS2805Change();

  QButtonGroup* ConversionType() const { return rgrpConversionType_; }
  QPlainTextEdit* Input() const { return memoInput_; }
  QPlainTextEdit* Output() const { return memoOutput_; }
  QPlainTextEdit* InputAS2805() const { return memoInputAS2805_; }
  QPlainTextEdit* OutputAS2805() const { return memoOuputAS2805_; }

 private:
  // Runs a conversion of one input into its output.
  template <typename Convert>
  void ConvertInto(const QPlainTextEdit& input, QPlainTextEdit& output, Convert convert);

  platform::Dialogs& dialogs_;
  QButtonGroup* rgrpConversionType_;
  QPlainTextEdit* memoInput_;
  QPlainTextEdit* memoOutput_;
  QPlainTextEdit* memoInputAS2805_;
  QPlainTextEdit* memoOuputAS2805_;
};
