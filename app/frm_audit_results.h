#pragma once

#include "print/table_layout.h"

#include <QDialog>
#include <QList>
#include <functional>

class MemoryTable;
class QAbstractItemModel;
class QLabel;
class QPushButton;
class QTabBar;
class QTableView;

// One way the results window shows its rows, and how it writes them out.
struct AuditView {
    QString name;                 // the view's tab, with its Alt key ("By &user")
    MemoryTable* table = nullptr; // not owned; shown, written and printed in its order
    bool marksChanges = false;    // added rows green, removed rows red and struck through
    QString fileName;             // the export's suggested name, without its extension
    print::TitleBlock title;      // heads the printed pages
    // Writes the view's workbook at path, replacing a file there when asked.
    std::function<void(const QString& path, bool replaceExisting)> writeWorkbook;
};

// What an audit command found, in a grid of its own: the rows added and
// removed since a snapshot, or the conflicts of the duty rules, in one or
// more views (tabs when there are several). The view shown can be exported
// (workbook or CSV) and printed. The security grid keeps the matrix; Close
// returns to it.
class frmAuditResults final : public QDialog {
    Q_OBJECT

public:
    // Exports are offered in exportFolder. The views' tables must outlive the window.
    frmAuditResults(QWidget* parent, const QString& title, const QString& summary,
                    QList<AuditView> views, QString exportFolder = {});

    // The view shown (an index of the views).
    int shownView() const;
    void showView(int index);

    void cmdExport_Click();
    void cmdPrint_Click();
    void cmdPreview_Click();

    QLabel* lblSummary = nullptr;
    QTabBar* tabViews = nullptr;
    QTableView* grdResults = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdPreview = nullptr;

private:
    void printShown(bool preview);

    QList<AuditView> views_;
    QList<QAbstractItemModel*> models_; // one a view, owned by the window
    QString exportFolder_;
};
