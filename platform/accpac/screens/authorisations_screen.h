#pragma once

#include "platform/accpac/auth_maintenance.h"
#include "platform/accpac/screens/maintenance_screen.h"

class QComboBox;

namespace accpac {

// The user authorisations screen (AS1000): per user, the security group of
// each application. Rows are added, changed and removed on the screen and
// saved together. Data source "dsASUSER" with the field USERID: setting it
// shows that user's authorisations. Read-only without the right "ASGROUPS".
class AuthorisationsScreen final : public MaintenanceScreen {
    Q_OBJECT

public:
    explicit AuthorisationsScreen(const Session& session, QWidget* parent = nullptr);
    ~AuthorisationsScreen() override;

    bool isDirty() const override;
    bool save() override;
    // Shows the user's authorisations; an unknown user shows none.
    void positionOn(const QString& userId);
    // Edits of the shown rows, from the application and group chosen below them.
    void addRow();
    void changeRow();
    void removeRow();

    QString shownUser() const { return userId_; }
    // The rows on the screen ("GL/CLERK"), in screen order.
    QStringList rows() const;

    QTreeWidget* userList = nullptr;
    QLabel* lblUser = nullptr;
    QTreeWidget* authList = nullptr;
    QComboBox* cmbApplication = nullptr;
    QComboBox* cmbGroup = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdChange = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdSave = nullptr;

private:
    void reloadUsers();
    void fillGroups();
    void display(const QString& userId, const QList<Authorisation>& rows);
    void onUserSelection();
    void onRowSelection();
    QList<Authorisation> working() const;
    std::optional<Authorisation> chosen() const;
    void setRow(QTreeWidgetItem* item, const Authorisation& a);
    void updateButtons();

    std::unique_ptr<AuthMaintenance> editor_;
    QList<maintenance::Application> applications_;
    QString userId_;              // the user shown; empty for none
    QList<Authorisation> asRead_; // the user's authorisations as read
    bool updating_ = false;
};

} // namespace accpac
