#pragma once

#include "platform/accpac/data_source.h"
#include "platform/accpac/session.h"
#include "platform/dialogs.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace accpac {

// What the three maintenance screens share: the two events, the data
// sources, their own connection to the session's company database, read-only
// mode without the right, and one way to report a failed change.
//
// The screen opens by itself when first shown and then raises OnUIAppOpened;
// its Close button (or closeScreen()) raises OnUIAppClosed once pending
// changes were saved or dropped. The host decides what closing means.
class MaintenanceScreen : public QWidget {
    Q_OBJECT

public:
    ~MaintenanceScreen() override;

    DataSources& dataSources() { return dataSources_; }
    // False without the right the screen's changes need (or without a database).
    bool editable() const { return editable_; }
    // The outcome of the last action, as shown at the bottom of the screen.
    QString statusText() const;

    // Asks about unsaved changes, then raises OnUIAppClosed (unless cancelled).
    void closeScreen();
    // Whether the shown record has changes not yet saved.
    virtual bool isDirty() const = 0;
    // Saves the shown record; false when it was not saved (the user was told why).
    virtual bool save() = 0;

    QPushButton* closeButton() const { return close_; }

Q_SIGNALS:
    void OnUIAppOpened();
    void OnUIAppClosed();

protected:
    MaintenanceScreen(const Session& session, const QString& title, QWidget* parent);

    // Opens the edit logic over the screen's connection and learns from it
    // whether the signed-on user may change anything; a failure is shown.
    template <typename Editor> std::unique_ptr<Editor> openEditor() {
        std::unique_ptr<Editor> editor;
        attempt([&] {
            editor = std::make_unique<Editor>(database_, session_.userId());
            editable_ = editor->canEdit();
        });
        return editor;
    }
    std::shared_ptr<CompanyDatabase> database() const { return database_; }

    // Runs body; a run error is shown in a message box titled with the
    // screen's title and in the status line. Returns whether body finished.
    bool attempt(const std::function<void()>& body);
    // The error number of the last attempt that failed (0 after a success).
    int lastErrorNumber() const { return lastError_; }
    // Before leaving the shown record: Yes saves, No drops, Cancel stays.
    bool mayLeaveRecord();
    // Every message box of the screen goes through here.
    int ask(const platform::Message& message);
    void setStatus(const QString& text);
    // The read-only note for a missing right.
    void showReadOnly(const QString& right, const QString& what);

    // Shared layout pieces.
    static QLineEdit* idEdit(int width, QWidget* parent);
    static QTreeWidget* list(const QStringList& headers, QWidget* parent);
    // The item whose first column is text, or nullptr.
    static QTreeWidgetItem* findItem(QTreeWidget* list, const QString& text);
    // A key value as the data source gives it: trailing blanks are padding.
    static QString keyValue(const QString& value);

    QWidget* body() const { return body_; }
    QPushButton* addButton(const QString& text);
    // Connects a button to its command. A click that arrives while one of
    // the screen's message boxes is open is dropped: a mnemonic clicks its
    // button a moment after the key, when a box may already be up.
    void onClick(QAbstractButton* button, const std::function<void()>& command);

    void showEvent(QShowEvent* event) override;

private:
    Session session_;
    QString title_;
    std::shared_ptr<CompanyDatabase> database_;
    DataSources dataSources_;
    bool editable_ = false;
    bool opened_ = false;
    int lastError_ = 0;
    int boxesOpen_ = 0;
    QWidget* body_ = nullptr;
    QWidget* buttons_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace accpac
