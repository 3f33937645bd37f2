#pragma once

// Message boxes answered at once and kept for the test to read; questions, file dialogs and
// modal windows answered from queues the test fills first. Test support only.

#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "testing/QtPrinters.h"

namespace testing_support {

class RecordingDialogs final : public platform::Dialogs {
 public:
  struct Shown {
    platform::MessageIcon icon;
    QString caption;
    QString text;
  };

  void Message(QWidget*, platform::MessageIcon icon, const QString& caption,
               const QString& text) override {
    shown.push_back({icon, caption, text});
  }
  bool Ask(QWidget*, const QString& caption, const QString& question) override {
    asked.push_back(QStringLiteral("Ask: ") + caption);
    questions.push_back(question);
    return Take(answers, false);
  }
  std::string OpenFileName(QWidget*, const QString&) override {
    asked.push_back(QStringLiteral("Open"));
    return Take(openFileNames, std::string());
  }
  std::string SaveFileName(QWidget*, const QString& title, const QString&, const QString&,
                           const QString& defaultName) override {
    asked.push_back(QStringLiteral("Save: ") + title);
    saveDefaultNames.push_back(defaultName);
    return Take(saveFileNames, std::string());
  }
  std::string FolderName(QWidget*, const std::string&) override {
    asked.push_back(QStringLiteral("Folder"));
    return Take(folderNames, std::string());
  }
  bool Run(QDialog& dialog) override {
    asked.push_back(QStringLiteral("Run"));
    if (runs.empty()) return false;
    const std::function<bool(QDialog&)> run = std::move(runs.front());
    runs.pop_front();
    return run(dialog);
  }

  std::vector<Shown> shown;
  // Each queue answers its kind of dialog in order; an empty one answers "No" or "cancelled".
  std::deque<bool> answers;
  std::deque<std::string> openFileNames;
  std::deque<std::string> saveFileNames;
  std::deque<std::string> folderNames;
  // Each is given the modal window to fill in and answers whether it was closed with OK.
  std::deque<std::function<bool(QDialog&)>> runs;
  // What was asked for, in order: "Ask: caption", "Open", "Save: title", "Folder", "Run".
  std::vector<QString> asked;
  // The text of each question, in order.
  std::vector<QString> questions;
  // The name each save dialog started with, in order; empty where it had none.
  std::vector<QString> saveDefaultNames;

 private:
  template <typename T>
  static T Take(std::deque<T>& queue, T none) {
    if (queue.empty()) return none;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }
};

}  // namespace testing_support
