#pragma once

// The scratch pad: five texts kept in the current user's registry, so that every running viewer
// shows what any of them typed within about a second; the last write wins.
//
// What it costs does not grow with the pads' texts while nothing changes: a tick of its timer
// looks at the hive's stamp and reads the hive only when it has been written since; a change is
// saved at most once a second, every pad changed meanwhile in one write; and a pad saves at most
// its first kScratchPadSaveLimit bytes, the rest staying in the window unsaved, as the window
// says.
//
// Thread: the window thread.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/registry/Registry.h"

class QLabel;
class QPlainTextEdit;

inline constexpr int kScratchPadCount = 5;
// The most of a pad's text that is saved, in bytes of the stored text (Windows-1252, CR LF).
inline constexpr size_t kScratchPadSaveLimit = 1 << 20;

class TRVScratchPadForm : public QDialog {
 public:
  explicit TRVScratchPadForm(QWidget* owner);
  // Saves the changes not saved yet.
  ~TRVScratchPadForm() override;

  // Every pad from the registry, when the hive has been written since it was last read or
  // written here (the timer's tick). A pad with a change not saved yet keeps it: saved within
  // the second, it is the last write.
  void ScratchPadTimerTimer();
  // The memo's text changed: saved at once when the last save is a second past, else at the end
  // of that second.
  void SavePad(QPlainTextEdit* memo);
  // Saves every pad changed since its last save, in one write.
  void SaveChangedPads();
  QPlainTextEdit* Pad(int index) const { return memos_[index]; }
  // What the window says of the pads (saved only in part, not saved, not read); empty when all is
  // well.
  QString PadState() const;

 private:
  // The pad's text as the registry holds it, when it differs from what was last read or written.
  void LoadPad(int index, const std::string& stored);
  void ShowPadState();

  std::array<QPlainTextEdit*, kScratchPadCount> memos_{};
  // Each pad's text as last read from or written to the registry here.
  std::array<std::string, kScratchPadCount> stored_{};
  // Changed since its last save.
  std::array<bool, kScratchPadCount> changed_{};
  // Holds more than it saves.
  std::array<bool, kScratchPadCount> cut_{};
  // The hive as last read or written here; nothing before the first read.
  std::optional<platform::HiveStamp> seen_;
  std::string saveError_;
  std::string readError_;
  QLabel* lblPadState_;
  QTimer scratchPadTimer_;
  QTimer saveTimer_;
  QElapsedTimer sinceSave_;
  bool loading_ = false;
};
