#pragma once

#include "security/retrieval.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OutputPane;
class QAction;
class QDialog;
class QComboBox;
class QLabel;
class QLayoutItem;
class QMenu;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTableView;
class QTextEdit;
class QToolBar;
class Traced;
class UserPicker;
class MemoryTableModel;
struct MaintenanceScreenKind;
class ModuleSelector;
namespace history {
struct MatrixSource;
}

// The program's main window: the menus and toolbar that reach every command,
// the module selector and user range of the security filter, the security
// grid, the output pane and the status line. The program ends when it closes.
//
// The retrieval, the export and the session log see the window through one
// private adapter (Surface); the controls are the window's own.
class frmMain final : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The access checks of every activation: false when the window must close.
    bool Loaded();

    // Exit statuses of a program that ends at its first activation.
    static constexpr int ExitNoSession = 3;
    static constexpr int ExitMissingRights = 4;
    // The company database was locked by another program: try again (the
    // status quorvane-report gives it too).
    static constexpr int ExitDatabaseLocked = 5;

    // Whether an ACCPAC session is open for this window.
    bool sessionOpened() const;

    // The controls, under the names the program's documentation gives them.
    struct Controls {
        QMenu* mnuFile = nullptr;
        QAction* mnuReset = nullptr;
        QAction* mnuUser = nullptr;
        QAction* mnuGroup = nullptr;
        QAction* mnuAuth = nullptr;
        QAction* mnuExport = nullptr;
        QAction* mnuExportShown = nullptr;
        QAction* mnuPrint = nullptr;
        QAction* mnuPrintPreview = nullptr;
        QAction* mnuLogs = nullptr;
        QAction* mnuClose = nullptr;
        QMenu* mnuAudit = nullptr;
        QAction* mnuKeepSnapshot = nullptr;
        QAction* mnuCompare = nullptr;
        QAction* mnuDuties = nullptr;
        QAction* mnuAccessReview = nullptr;
        QMenu* mnuSettings = nullptr;
        QAction* mnuOptions = nullptr;
        QMenu* mnuHelp = nullptr;
        QAction* mnuContents = nullptr;
        QAction* mnuSupport = nullptr;
        QAction* mnuTip = nullptr;
        QAction* mnuUpdates = nullptr;
        QAction* mnuAbout = nullptr;

        // The toolbar; each button's key is its text and its object name.
        QToolBar* Toolbar = nullptr;
        QMap<QString, QIcon> ImageList;

        QLabel* lblModule = nullptr;
        QComboBox* cmbModule = nullptr;
        UserPicker* fecFromUser = nullptr;
        UserPicker* fecToUser = nullptr;
        QTextEdit* txtOutput = nullptr;
        QTableView* dgSecurity = nullptr;
        QProgressBar* prgUsers = nullptr;
        QProgressBar* prgModules = nullptr;
        QProgressBar* prgResources = nullptr;
        QStatusBar* StatusBar = nullptr;
    };

    // What the retrieval, the export and the session log see of the window
    // (frm_main_surface.h).
    class Surface;

    // For tests and the benchmark only: the controls, and the surface as the
    // retrieval, the export and the session log drive it.
    struct Testing {
        static const Controls& controls(const frmMain& window) { return window.ui_; }
        static Surface& surface(frmMain& window) { return *window.surface_; }
    };

Q_SIGNALS:
    // The window has closed for good: the program ends with this status (0,
    // or ExitNoSession / ExitMissingRights / ExitDatabaseLocked after a refused
    // first activation).
    void ended(int status);

public Q_SLOTS:
    void Toolbar_ButtonClick(const QString& key);

    void mnuReset_Click();
    void mnuUser_Click();
    void mnuGroup_Click();
    void mnuAuth_Click();
    void mnuExport_Click();
    // The rows the grid shows, in its order, as the same workbook.
    void mnuExportShown_Click();
    void mnuPrint_Click();
    void mnuPrintPreview_Click();
    void printShownRows(const char* traceName, bool preview);
    // The audit history and the duty rules (frm_main_audit.cpp).
    void mnuKeepSnapshot_Click();
    void mnuCompare_Click();
    void mnuDuties_Click();
    // The access reviews (frm_main_review.cpp).
    void mnuAccessReview_Click();
    void mnuLogs_Click();
    void mnuClose_Click();
    void mnuOptions_Click();
    void mnuContents_Click();
    void mnuSupport_Click();
    void mnuTip_Click();
    void mnuUpdates_Click();
    void mnuAbout_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Where the window is in its life. Commands, activations and closing all
    // ask this one state, so nothing starts in the middle of something else.
    enum class Phase {
        Created,    // not shown yet: commands run, nothing activates
        Shown,      // first shown; the first activation is on its way
        Activating, // an activation runs
        Idle,       // waiting for the user
        Busy,       // a command runs: no second command, no closing
        Ending,     // the window is closing for good: nothing more runs
    };

    void createMenus();
    void createToolbar();
    void createControls();
    void createStatusBar();

    void Form_Initialize();
    void Form_Load();
    void Form_Activate();
    // Ends the program after the access checks refused the first activation.
    void endProgram(int status);

    // The gate every menu and toolbar command passes: the body runs only
    // while no other command, activation or closing is under way, and the
    // window is busy until it returns. Traced under the command's name, or
    // not at all where the body traces itself.
    void runCommand(const char* traceName, const std::function<void(Traced&)>& body);
    void runCommand(const std::function<void()>& body);
    // The maintenance screen of the User, Group or Auth command.
    void openMaintenance(const char* traceName, const MaintenanceScreenKind& kind);
    // A modal window of the program: shown, then the window activates again.
    void showModal(QDialog& window);
    void showTip();
    // Every row of the table, or only these rows in this order.
    void exportWorkbook(std::optional<std::vector<int>> rows = std::nullopt);
    // Where exported files go: the setting ExportFolder, or the documents folder.
    static QString exportFolder();
    // The matrix the grid shows as the audit outputs' title blocks name it:
    // the users and module it was read for, and when.
    history::MatrixSource liveSource() const;
    // The Filter's retrieval again, for the audit commands; false when it
    // did not read the whole matrix.
    bool readMatrixAfresh(Traced& proc);
    QString matrixReadText() const;
    void bindSecurityGrid();
    // The Filter's retrieval into the security table, then the grid bound to
    // it; an aborted one leaves the grid empty. True when the matrix was read
    // whole.
    bool retrieveIntoGrid(Traced& proc);
    // Binds the grid to the security table, or to nothing so that walking
    // the table neither moves nor redraws it.
    void setGridAttached(bool attached);

    // What the grid's matrix was read for, and when; the audit commands read
    // the company again so that what they keep or compare is current.
    struct ShownMatrix {
        QString fromUser;
        QString toUser;
        QString module;
        QDateTime readAt; // UTC
    };
    std::optional<ShownMatrix> shownMatrix_;

    // The status line, panels 1 to 4: the current activity, then the user,
    // module and resource totals.
    void setPanel(int index, const QString& text);
    QString panel(int index) const;
    // Panel 1 between long steps: shown at once when a repaint is due.
    void setActivity(const QString& text);
    // Text at the output pane's insertion point.
    void writeOutput(const QString& text);
    // Closes the block of lines just written with the session log's summary
    // and brings it into view.
    void logSummary();
    // The retrieval's three bars, from zero; the export's one bar (prgUsers)
    // and its width in twips while it shows; a bar's value on the 0 to 100
    // scale, shown at the next rationed repaint.
    void showRetrievalBars(bool visible);
    void showExportBar(bool visible);
    void setExportBarWidth(int twips);
    void setProgress(RetrievalHost::Bar bar, float percent);
    // The commands that need rows of a retrieval.
    void setRowCommandsEnabled(bool enabled);
    // Scrolls the output pane to its insertion point, where the newest text ends.
    void showNewestOutput();
    // Lets the window repaint during long work without taking user input.
    void keepPainting();
    std::array<QProgressBar*, 3> bars() const;
    // prgUsers back to the width the layout gives it.
    void restBar();

    Controls ui_;
    std::unique_ptr<Surface> surface_;
    std::array<QLabel*, 4> panels_{};
    // The panels' texts as set; the labels show them without their tabs.
    std::array<QString, 4> panelTexts_{};
    std::unique_ptr<ModuleSelector> moduleSelector_;
    std::unique_ptr<OutputPane> pane_;
    MemoryTableModel* securityModel_ = nullptr;
    // Repaints during a retrieval are rationed by this clock.
    QElapsedTimer sinceRepaint_;
    // The bars' latest values, shown at the next rationed repaint.
    std::array<int, 3> barValues_{};
    QSplitter* splitter_ = nullptr;
    // The free space of the filter band, left of the progress bars.
    QLayoutItem* bandStretch_ = nullptr;

    Phase phase_ = Phase::Created;
    // False until the one-time steps of the first activation have run.
    bool activatedOnce_ = false;
    int exitStatus_ = 0;
};
