#pragma once

#include "app/frm_main.h"
#include "diagnostics/session_log.h"
#include "export/security_export.h"
#include "security/retrieval.h"

// The one face the main window shows to the retrieval, the export and the
// session log. Their interfaces overlap (three ways to set panel 1, two to
// write into the pane, two to set a bar); each call lands on the one method
// of the window that does it.
class frmMain::Surface final : public RetrievalHost,
                               public SessionLogHost,
                               public modExport::ExportView {
public:
    explicit Surface(frmMain& window) : window_(window) {}

    // The retrieval.
    QString fromUser() const override;
    QString toUser() const override;
    const ModuleSelector& moduleSelector() const override;
    void setProgressVisible(bool visible) override { window_.showRetrievalBars(visible); }
    void setProgress(Bar bar, float percent) override { window_.setProgress(bar, percent); }
    void setPanel(int index, const QString& text) override { window_.setPanel(index, text); }
    QString panel(int index) const override { return window_.panel(index); }
    void setRowCommandsEnabled(bool enabled) override { window_.setRowCommandsEnabled(enabled); }
    void appendOutput(const QString& text) override { window_.writeOutput(text); }
    // The retrieval's and the export's alike.
    void logSummary() override { window_.logSummary(); }

    // The session log.
    void setStatus(const QString& text) override { window_.setPanel(1, text); }
    OutputPane& pane() override { return *window_.pane_; }
    AccpacFacts accpac() const override;

    // The export.
    void setStatusText(const QString& text) override { window_.setActivity(text); }
    void setGridAttached(bool attached) override { window_.setGridAttached(attached); }
    void setBarVisible(bool visible) override { window_.showExportBar(visible); }
    void setBarWidth(int twips) override { window_.setExportBarWidth(twips); }
    void setBarValue(float percent) override { window_.setProgress(Bar::Users, percent); }
    void insertOutput(const QString& text) override { window_.writeOutput(text); }

private:
    frmMain& window_;
};
