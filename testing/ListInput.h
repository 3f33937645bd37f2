#pragma once

// A person's mouse and keys on a list or table, sent to the widget as the window system sends
// them, for tests that check a list does with the keyboard what it does with the mouse. Test
// support only.

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

// Clicks the cell as the user does: a press and a release of the left button a little inside
// its left edge. Once the click has turned out to be no double click the view scrolls to the
// cell, as scrollTo(index) does.
inline void ClickCell(QAbstractItemView& view, const QModelIndex& index) {
  const QRect cell = view.visualRect(index);
  const QPoint at = cell.topLeft() + QPoint(std::min(20, cell.width() / 2), cell.height() / 2);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &click);
  }
}

// Presses and releases the key in the widget; `text` is what it types.
inline void PressKey(QWidget& widget, Qt::Key key, const QString& text = {}) {
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &event);
  }
}

// A key pressed, or a text typed a key a character, in a list whose current row is `from`, and
// the row it makes current.
struct RowKey {
  Qt::Key key;
  QString typed;  // typed instead of `key` when set: a list goes to the row whose text begins so
  int from;
  int to;

  std::string Name() const {
    return typed.isEmpty() ? QKeySequence(key).toString().toStdString()
                           : "typed \"" + typed.toStdString() + '"';
  }
  void Press(QWidget& widget) const {
    if (typed.isEmpty()) return PressKey(widget, key);
    for (const QChar c : typed) PressKey(widget, static_cast<Qt::Key>(c.toUpper().unicode()), c);
  }
};

// The arrow, Home, End and page keys in a list of `rows` rows (two or more) that all show at once,
// each from a row it moves from.
inline std::vector<RowKey> MovingKeys(int rows) {
  const int last = rows - 1;
  return {
      {Qt::Key_Down, {}, 0, 1},    {Qt::Key_Up, {}, last, last - 1}, {Qt::Key_End, {}, 0, last},
      {Qt::Key_Home, {}, last, 0}, {Qt::Key_PageDown, {}, 0, last},  {Qt::Key_PageUp, {}, last, 0},
  };
}

}  // namespace testing_support
