#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/BatchIntake.h"

namespace vistrel::testing {

// Answers the batch list's file dialogs from a script and records what they
// were shown. A dialog the script holds no answer for fails the test and is
// cancelled, so a test also learns of a dialog it did not expect.
class ScriptedDialogs : public BatchFileDialogs {
 public:
  struct Script {
    // The files chosen, in turn, by the open and the save dialog; nullopt
    // cancels that dialog.
    std::deque<std::optional<std::string>> files = {};
    // To the overwrite and save-changes questions, in turn.
    std::deque<Answer> answers = {};
    int opens = 0;  // how often the open dialog was shown
    // What each save dialog proposed and started in; each question asked.
    std::vector<std::string> proposals = {}, folders = {}, questions = {};
  };
  explicit ScriptedDialogs(Script& script) : s_(script) {}

  std::optional<std::string> ChooseOpen(Gtk::Window&) override {
    ++s_.opens;
    return NextFile("an open dialog");
  }
  std::optional<std::string> ChooseSave(Gtk::Window&, const std::string& proposed,
                                        const std::string& folder) override {
    s_.proposals.push_back(proposed);
    s_.folders.push_back(folder);
    return NextFile("a save dialog proposing " + proposed);
  }
  Answer ConfirmOverwrite(Gtk::Window&, const std::string& question) override {
    return NextAnswer(question);
  }
  Answer AskSaveChanges(Gtk::Window&, const std::string& question) override {
    return NextAnswer(question);
  }

 private:
  Answer NextAnswer(const std::string& question) {
    s_.questions.push_back(question);
    if (s_.answers.empty()) {
      ADD_FAILURE() << "no answer scripted for the question: " << question;
      return Answer::cancel;
    }
    const Answer answer = s_.answers.front();
    s_.answers.pop_front();
    return answer;
  }

  std::optional<std::string> NextFile(const std::string& dialog) {
    if (s_.files.empty()) {
      ADD_FAILURE() << "no file scripted for " << dialog;
      return std::nullopt;
    }
    auto file = s_.files.front();
    s_.files.pop_front();
    return file;
  }

  Script& s_;
};

}  // namespace vistrel::testing
