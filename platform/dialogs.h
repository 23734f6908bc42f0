#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

// Every modal question the program asks goes through this interface: message
// boxes, the save-file dialog, and handing a web address or a file to the
// desktop. The windows install the Qt implementation; tests install a scripted
// one, so nothing ever waits on a real modal box in a test.
namespace platform {

enum class Icon { None, Information, Question, Warning, Critical };

enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// Message-box answer codes, as users of such tools know them.
enum Answer : int {
    NoAnswer = 0,
    OK = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

struct Message {
    QString title;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::OK;
    Answer defaultButton = NoAnswer; // NoAnswer: the first button
};

struct SaveFileRequest {
    QString title;
    QString suggestedName; // a full path or a bare file name
    QString filter;        // "Installers (*.exe);;All files (*)"
};

struct OpenFileRequest {
    QString title;
    QString folder; // where the dialog starts; empty: the current folder
    QString filter; // "Review files (*.xlsx *.csv);;All files (*)"
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a modal message box and returns the button chosen.
    virtual int ask(const Message& message) = 0;
    // Asks where to save a file; an empty result means the user cancelled.
    virtual QString saveFileName(const SaveFileRequest& request) = 0;
    // Asks for an existing file to open; an empty result means the user
    // cancelled. Implementations that never show a file dialog keep this one.
    virtual QString openFileName(const OpenFileRequest&) { return {}; }
    // Opens a web address or a local file in the desktop's application for it.
    // Returns whether the desktop found an application for it; the caller
    // tells the user where the target is when it did not.
    virtual bool open(const QUrl& target) = 0;
};

// The installed implementation. Until a window installs one, a console
// implementation answers: it prints the question to standard error and picks
// the safe answer (Abort, No, Cancel, OK), so headless tools never block.
Dialogs& dialogs();

// Installs an implementation (not owned) and returns the previous one;
// nullptr goes back to the console implementation.
Dialogs* installDialogs(Dialogs* implementation);

// Installs an implementation for the lifetime of the guard.
class DialogsGuard {
public:
    explicit DialogsGuard(Dialogs* implementation) : previous_(installDialogs(implementation)) {}
    ~DialogsGuard() { installDialogs(previous_); }
    DialogsGuard(const DialogsGuard&) = delete;
    DialogsGuard& operator=(const DialogsGuard&) = delete;

private:
    Dialogs* previous_;
};

} // namespace platform
