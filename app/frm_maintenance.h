#pragma once

#include "platform/accpac/screens/maintenance_screen.h"

#include <QDialog>
#include <span>

// One key field the host sets on the screen's data source from the security
// table's current row.
struct ScreenKey {
    const char* field;  // of the data source
    const char* column; // of the security table; nullptr: value instead
    const char* value;  // the fixed value of a key without a column
    bool trimmed;       // the stored value without its surrounding blanks
};

// What sets one maintenance window apart from the others.
struct MaintenanceScreenKind {
    // The window's object name ("frmUser") and the screen's
    // ("AccpacAS3000UICtrl"); together they name the traced handlers
    // ("frmUser.AccpacAS3000UICtrl_OnUIAppOpened").
    const char* windowName;
    const char* screenName;
    const char* caption; // the company ID goes in front once the screen opens
    accpac::MaintenanceScreen* (*create)(const accpac::Session& session, QWidget* parent);
    const char* dataSource;
    // Set in this order; a key the handler leaves out ends the positioning.
    std::span<const ScreenKey> keys;
};

// The screens the File menu and the toolbar open.
namespace maintenanceScreens {
extern const MaintenanceScreenKind Users;
extern const MaintenanceScreenKind Groups;
extern const MaintenanceScreenKind Authorisations;
} // namespace maintenanceScreens

// Hosts one maintenance screen, opened on the key of the security table's
// current row (or on its own first record when the table is empty), and
// closes when the screen closes. Shown modally by the main window.
class frmMaintenance final : public QDialog {
    Q_OBJECT

public:
    explicit frmMaintenance(const MaintenanceScreenKind& kind, QWidget* parent = nullptr);
    ~frmMaintenance() override;

    accpac::MaintenanceScreen& screen() const { return *screen_; }
    // The screen as its own class; nullptr when it is another one.
    template <typename Screen> Screen* screenAs() const { return qobject_cast<Screen*>(screen_); }
    // The data source positioned on the current row: held from positioning
    // until the screen closes, nullptr otherwise.
    accpac::DataSource* positionedSource() const { return source_; }

protected:
    // The close box and Escape close the screen, which may ask about unsaved changes.
    void reject() override;

private:
    void onScreenOpened();
    void onScreenClosed();
    QString traceName(const char* event) const;

    const MaintenanceScreenKind& kind_;
    accpac::MaintenanceScreen* screen_;
    accpac::DataSource* source_ = nullptr;
};
