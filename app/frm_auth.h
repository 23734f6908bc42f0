#pragma once

#include <QDialog>

namespace accpac {
class DataSource;
class AuthorisationsScreen;
} // namespace accpac

// Hosts the user authorisations screen, opened on the user of the security table's current
// row, and closes when the screen closes. Shown modally by the main window.
class frmAuth final : public QDialog {
    Q_OBJECT

public:
    explicit frmAuth(QWidget* parent = nullptr);
    ~frmAuth() override;

    accpac::AuthorisationsScreen* AccpacAS1000UICtrl = nullptr;
    // The screen's data source, held from positioning until the window goes.
    accpac::DataSource* dsASUSER = nullptr;

public Q_SLOTS:
    void AccpacAS1000UICtrl_OnUIAppOpened();
    void AccpacAS1000UICtrl_OnUIAppClosed();

protected:
    // The close box and Escape close the screen, which may ask about unsaved changes.
    void reject() override;
};
