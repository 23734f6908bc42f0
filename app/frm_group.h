#pragma once

#include <QDialog>

namespace accpac {
class DataSource;
class GroupsScreen;
} // namespace accpac

// Hosts the security groups screen, opened on the group, application and
// version of the security table's current row, and closes when the screen
// closes. Shown modally by the main window.
class frmGroup final : public QDialog {
    Q_OBJECT

public:
    explicit frmGroup(QWidget* parent = nullptr);
    ~frmGroup() override;

    accpac::GroupsScreen* AccpacAS2000UICtrl = nullptr;
    // The screen's data source, held from positioning until the window goes.
    accpac::DataSource* dsCSSEC = nullptr;

public Q_SLOTS:
    void AccpacAS2000UICtrl_OnUIAppOpened();
    void AccpacAS2000UICtrl_OnUIAppClosed();

protected:
    // The close box and Escape close the screen, which may ask about unsaved changes.
    void reject() override;
};
