#pragma once

#include <QDialog>

namespace accpac {
class DataSource;
class UsersScreen;
} // namespace accpac

// Hosts the users screen, opened on the user of the security table's current
// row, and closes when the screen closes. Shown modally by the main window.
class frmUser final : public QDialog {
    Q_OBJECT

public:
    explicit frmUser(QWidget* parent = nullptr);
    ~frmUser() override;

    accpac::UsersScreen* AccpacAS3000UICtrl = nullptr;
    // The screen's data source, held from positioning until the window goes.
    accpac::DataSource* dsASUSER = nullptr;

public Q_SLOTS:
    void AccpacAS3000UICtrl_OnUIAppOpened();
    void AccpacAS3000UICtrl_OnUIAppClosed();

protected:
    // The close box and Escape close the screen, which may ask about unsaved changes.
    void reject() override;
};
