/*
 * Shows one or more result tables, one per tab, and exports or prints the table whose tab is
 * chosen. The constructor builds one model per view in the order of views_, so a tab index picks
 * both the view and its model, and showView swaps that model into the single grid. Export writes
 * the view's table as CSV or through the view's own workbook writer, and printing hands every row
 * of that table to gridPrinting. Export and printing run inside Traced steps.
 */
#include "frm_audit_results.h"

#include "grid_printing.h"
#include "history/audit_captions.h"
#include "history/change_marking_model.h"
#include "platform/dialogs.h"
#include "security/matrix_csv.h"
#include "security/memory_table.h"
#include "security/table_model.h"
#include "spine/traced.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <numeric>

frmAuditResults::frmAuditResults(QWidget* parent, const QString& title, const QString& summary,
                                 QList<AuditView> views, QString exportFolder)
    : QDialog(parent), views_(std::move(views)), exportFolder_(std::move(exportFolder)) {
    setWindowTitle(title);
    lblSummary = new QLabel(summary, this);
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The grid shows each view's table under the captions people read; the
    // table keeps its field names for the CSV.
    for (const AuditView& view : views_) {
        auto* rows = new MemoryTableModel(this);
        rows->setTable(view.table);
        // The loop also allows a view without a table: its model then gets no captions.
        for (int f = 0; view.table && f < view.table->fieldCount(); ++f)
            rows->setHeaderCaption(f, history::auditCaption(view.table->field(f).name));
        QAbstractItemModel* shown = rows;
        // Views that mark changes show the same rows through a ChangeMarkingModel; other views
        // show the rows model directly.
        if (view.marksChanges) {
            auto* marked = new ChangeMarkingModel(this);
            marked->setSourceModel(rows);
            shown = marked;
        }
        models_.append(shown);
    }
    tabViews = new QTabBar(this);
    tabViews->setAccessibleName(QStringLiteral("Views"));
    tabViews->setDrawBase(false);
    tabViews->setExpanding(false);
    for (const AuditView& view : views_)
        tabViews->addTab(view.name);
    // A single view needs no tabs, and with no views the bar is hidden as well.
    tabViews->setVisible(views_.size() > 1);

    grdResults = new QTableView(this);
    grdResults->setAccessibleName(title);
    grdResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResults->setAlternatingRowColors(true);
    // A large result must not measure every row: fixed row heights only.
    grdResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is one font height plus 6 pixels tall.
    grdResults->verticalHeader()->setDefaultSectionSize(grdResults->fontMetrics().height() + 6);
    grdResults->horizontalHeader()->setStretchLastSection(true);

    lblStatus = new QLabel(this);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdExport = new QPushButton(QStringLiteral("&Export..."), this);
    cmdPrint = new QPushButton(QStringLiteral("&Print..."), this);
    cmdPreview = new QPushButton(QStringLiteral("Print Pre&view..."), this);
    for (QPushButton* command : {cmdExport, cmdPrint, cmdPreview}) {
        command->setAutoDefault(false);
        // With no views every command is disabled, and each handler also returns early in that
        // case.
        command->setEnabled(!views_.isEmpty());
    }
    connect(cmdExport, &QPushButton::clicked, this, &frmAuditResults::cmdExport_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmAuditResults::cmdPrint_Click);
    connect(cmdPreview, &QPushButton::clicked, this, &frmAuditResults::cmdPreview_Click);
    // Ctrl+E and Ctrl+P press the buttons visibly, so they take the same clicked path as the
    // mouse.
    for (const auto& [keys, command] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_E), cmdExport},
                                        std::pair{QKeySequence(Qt::CTRL | Qt::Key_P), cmdPrint}}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, command, &QPushButton::animateClick);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* commands = new QHBoxLayout;
    commands->addWidget(cmdExport);
    commands->addWidget(cmdPrint);
    commands->addWidget(cmdPreview);
    commands->addStretch(1);
    commands->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(tabViews);
    layout->addWidget(grdResults, 1);
    layout->addWidget(lblStatus);
    layout->addLayout(commands);
    resize(1000, 560);

    connect(tabViews, &QTabBar::currentChanged, this, &frmAuditResults::showView);
    // Shows the first view. With no views, index 0 is out of range and the grid stays without a
    // model.
    showView(0);
}

int frmAuditResults::shownView() const {
    // currentIndex is -1 when the bar has no tabs, so 0 is returned instead. Callers index views_
    // with it only after checking that views_ is not empty.
    return std::max(tabViews->currentIndex(), 0);
}

void frmAuditResults::showView(int index) {
    if (index < 0 || index >= models_.size())
        return;
    // setCurrentIndex emits currentChanged, which calls showView again and sets the model. Back
    // here, the model check below then returns.
    if (tabViews->currentIndex() != index)
        tabViews->setCurrentIndex(index); // comes back here
    if (grdResults->model() == models_[index])
        return;
    grdResults->setModel(models_[index]);
    // Columns are sized to their contents only when a model is newly shown.
    grdResults->resizeColumnsToContents();
}

void frmAuditResults::cmdExport_Click() {
    Traced proc("frmAuditResults.cmdExport_Click");
    if (views_.isEmpty())
        return;
    const AuditView& view = views_[shownView()];
    QString path;
    // If this step does not succeed, the export ends before any file is written.
    if (!proc.step([&] {
            platform::SaveFileRequest request;
            request.title = QStringLiteral("Export");
            request.suggestedName =
                QDir(exportFolder_).filePath(view.fileName + QStringLiteral(".xlsx"));
            request.filter = QStringLiteral("Workbook (*.xlsx);;CSV (*.csv)");
            path = platform::dialogs().saveFileName(request);
        }))
        return;
    if (path.isEmpty())
        return; // cancelled
    // The file chosen was confirmed if it was there; a name given without
    // an extension becomes a workbook that must not replace anything unasked.
    bool replaceExisting = true;
    // The suffix is taken before ".xlsx" is added, so a name without an extension goes to the
    // workbook branch. "data.CSV" is written as CSV, while any other suffix, such as "txt", goes
    // to writeWorkbook under the name as chosen.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty()) {
        path += QStringLiteral(".xlsx");
        replaceExisting = false;
    }
    // The old "Written to" text is cleared first, so it shows again only if this write reaches its
    // end.
    lblStatus->clear();
    proc.step([&] {
        if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
            security::saveCsv(*view.table, path);
        else
            view.writeWorkbook(path, replaceExisting);
        lblStatus->setText(QStringLiteral("Written to %1").arg(QDir::toNativeSeparators(path)));
    });
}

void frmAuditResults::cmdPrint_Click() {
    printShown(false);
}

void frmAuditResults::cmdPreview_Click() {
    printShown(true);
}

// Every row of the view shown, in the table's order, headed as the grid is.
void frmAuditResults::printShown(bool preview) {
    Traced proc(preview ? "frmAuditResults.cmdPreview_Click" : "frmAuditResults.cmdPrint_Click");
    if (views_.isEmpty())
        return;
    proc.step([&] {
        const AuditView& view = views_[shownView()];
        // The list holds every row index in table order: a table of 3 rows gives {0, 1, 2}.
        std::vector<int> rows(std::size_t(view.table->rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        // Preview and print both head the rows with the same captions the grid shows.
        if (preview)
            gridPrinting::preview(this, *view.table, rows, view.title, history::auditCaption);
        else
            gridPrinting::print(this, *view.table, rows, view.title, history::auditCaption);
    });
}
