#pragma once

#include "platform/accpac/screens/maintenance_screen.h"
#include "platform/accpac/user_maintenance.h"

class QCheckBox;

namespace accpac {

// The users screen (AS3000): the company's users, one record with its ID,
// name and password. Data source "dsASUSER" with the field USERID (setting it
// shows that user, or a new record with that ID) and USERNAME. Read-only
// without the right "ASUSERS".
class UsersScreen final : public MaintenanceScreen {
    Q_OBJECT

public:
    explicit UsersScreen(const Session& session, QWidget* parent = nullptr);
    ~UsersScreen() override;

    bool isDirty() const override;
    bool save() override;
    // Shows the user, or a new record with that ID when there is none.
    void positionOn(const QString& userId);
    void newRecord();
    void deleteRecord();

    QTreeWidget* userList = nullptr;
    QLineEdit* txtUserID = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtConfirm = nullptr;
    QCheckBox* chkNoPassword = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdDelete = nullptr;

private:
    void reloadList();
    void display(const std::optional<UserRecord>& record, const QString& newId = {});
    // After a conflict: the list and the record as they now are, edits dropped.
    void reread(const QString& userId);
    void onListSelection();
    // The new password to write: none when the fields are empty.
    std::optional<QString> passwordEntry() const;

    std::unique_ptr<UserMaintenance> editor_;
    std::optional<UserRecord> current_; // as read; empty for a new record
    bool updating_ = false;
};

} // namespace accpac
