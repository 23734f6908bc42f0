#pragma once

#include "app/user_picker.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The finder of a user picker: the users in a list that narrows as the user
// types. The highlighted row is what Enter and OK choose, so the first shown
// row is highlighted as soon as the list narrows, and a row the text hides is
// never chosen.
class UserFinder final : public QDialog {
    Q_OBJECT

public:
    UserFinder(const QList<UserPicker::User>& users, const QString& currentId, QWidget* parent);

    // The ID of the chosen user once the finder was accepted.
    QString chosenId() const { return chosenId_; }

    void accept() override;

    QLineEdit* txtSearch;
    QTreeWidget* lstUsers;
    QLabel* lblStatus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void narrow(const QString& text);
    // The highlighted row when the text shows it, else nullptr.
    QTreeWidgetItem* shownCurrent() const;

    QString chosenId_;
};
