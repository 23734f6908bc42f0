#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QUrl>
#include <deque>

namespace platform::testing {

// Answers the program's questions from a queue and records what was asked.
// Installs itself for its lifetime. An unexpected question (empty queue) is
// recorded and answered with the safe answer, so a test never blocks.
class ScriptedDialogs final : public Dialogs {
public:
    ScriptedDialogs() : previous_(installDialogs(this)) {}
    ~ScriptedDialogs() override { installDialogs(previous_); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    ScriptedDialogs& answer(int code) {
        answers.push_back(code);
        return *this;
    }
    ScriptedDialogs& fileName(const QString& name) {
        fileNames.push_back(name);
        return *this;
    }

    int ask(const Message& message) override {
        asked.push_back(message);
        if (answers.empty()) {
            ++unexpected;
            return message.buttons == Buttons::AbortRetryIgnore ? Abort
                   : message.buttons == Buttons::YesNo          ? No
                   : message.buttons == Buttons::OK             ? OK
                                                                : Cancel;
        }
        const int code = answers.front();
        answers.pop_front();
        return code;
    }
    QString saveFileName(const SaveFileRequest& request) override {
        saveRequests.push_back(request);
        if (fileNames.empty())
            return {};
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
    // Takes its answer from the same queue of file names as saveFileName.
    QString openFileName(const OpenFileRequest& request) override {
        openRequests.push_back(request);
        if (fileNames.empty())
            return {};
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
    bool open(const QUrl& target) override {
        opened.push_back(target);
        return openAccepted;
    }

    std::deque<int> answers;
    std::deque<QString> fileNames;
    QList<Message> asked;
    QList<SaveFileRequest> saveRequests;
    QList<OpenFileRequest> openRequests;
    QList<QUrl> opened;
    bool openAccepted = true; // false: the desktop refuses every open()
    int unexpected = 0;

private:
    Dialogs* previous_;
};

} // namespace platform::testing
