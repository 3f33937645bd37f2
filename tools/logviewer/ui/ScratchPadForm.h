#pragma once

// The scratch pad: five texts kept in the current user's registry, so that every running viewer
// shows what any of them typed within about a second; the last write wins.
//
// What it costs the window does not grow with the pads' texts: the hive is read and written on
// the pad's worker (TScratchPadStore), the window thread only handing texts over and taking the
// answers. A tick of its timer asks the worker to look at the hive, which it reads only when it
// has been written since; a change is handed over at most once a second, every pad changed
// meanwhile in one save; and a pad saves at most its first kScratchPadSaveLimit bytes, the rest
// staying in the window unsaved, as the window says. Each memo's characters are kept beside it,
// in step with its every change, so that a save copies them rather than reading the document,
// and a pad read from the hive changes only what differs, a large change spread over several
// passes of the event loop. The pads take keys once the hive has first been read, so that
// nothing typed before can replace a saved pad.
//
// Thread: the window thread; the worker's answers come through the window's event loop.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/logviewer/ui/ScratchPadStore.h"

class QLabel;
class QPlainTextEdit;

class TRVScratchPadForm : public QDialog {
 public:
  explicit TRVScratchPadForm(QWidget* owner);
  // Saves the changes not saved yet, and waits until the worker has written them.
  ~TRVScratchPadForm() override;

  // The timer's tick: asks the worker to look at the hive, unless its last look is still
  // unanswered. The pads it reads come in later; a pad with a change not saved yet keeps it:
  // saved within the second, it is the last write.
  void ScratchPadTimerTimer();
  // The memo's text changed: saved at once when the last save is a second past, else at the end
  // of that second.
  void SavePad(QPlainTextEdit* memo);
  // Hands every pad changed since its last save to the worker, in one save.
  void SaveChangedPads();
  QPlainTextEdit* Pad(int index) const { return memos_[index]; }
  // What the window says of the pads (saved only in part, not saved, not read); empty when all is
  // well.
  QString PadState() const;
  // Whether every change has been handed to the worker (but a pad whose save failed, which waits
  // for its next change), and every save and look handed to it answered.
  bool Settled() const;

 private:
  // A pad read from the hive being set into its memo, a piece a pass.
  struct TPadLoad {
    int index = 0;
    std::u16string text;     // the characters that replace the differing part
    qsizetype position = 0;  // where they go in the memo
    qsizetype done = 0;      // how many are in
    qsizetype removed = 0;   // the memo's characters they replace, taken out with the first
    bool whole = false;      // nothing of the memo stays
  };

  // Keeps the memo's characters in step with a change of its document.
  void MemoChanged(int index, int position, int removed, int added);
  // The worker's answers, on the window thread.
  void PadsSaved(TScratchPadStore::TSaved saved);
  void PadsLooked(TScratchPadStore::TLook look);
  // Sets the pads read into their memos, a piece a pass of the event loop, then ends the look.
  void LoadNextPad();
  // Starts setting the pad as the registry now holds it (its memo's characters), when that
  // differs and the pad has no change of its own to save.
  void StartLoad(int index, const std::u16string& memo);
  // Sets the next piece of the pad being set; false once it is all in.
  bool LoadPiece();
  void EndLoad();
  void ShowPadState();

  std::array<QPlainTextEdit*, kScratchPadCount> memos_{};
  // Each memo's characters, lines separated by U+2029, as its document holds them.
  std::array<std::u16string, kScratchPadCount> chars_;
  // Changed since its last save was handed over, or its last save failed.
  std::array<bool, kScratchPadCount> changed_{};
  // The number of the pad's last save not answered yet; 0 when none.
  std::array<uint64_t, kScratchPadCount> saving_{};
  // Read from the hive, not yet in the memo.
  std::array<std::optional<std::u16string>, kScratchPadCount> incoming_;
  std::optional<TPadLoad> load_;
  // Holds more than it saves.
  std::array<bool, kScratchPadCount> cut_{};
  uint64_t lastSave_ = 0;   // the last save handed over
  uint64_t lastSaved_ = 0;  // the last save answered
  bool looking_ = false;    // a look asked for, and its pads not all set yet
  bool loaded_ = false;     // the hive has been looked at once
  std::string saveError_;
  std::string readError_;
  QLabel* lblPadState_;
  QTimer scratchPadTimer_;
  QTimer saveTimer_;
  QElapsedTimer sinceSave_;
  bool loading_ = false;
  // Its answers come to this window: it goes first.
  std::unique_ptr<TScratchPadStore> store_;
};
