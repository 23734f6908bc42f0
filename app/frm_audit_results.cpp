#include "frm_audit_results.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

frmAuditResults::frmAuditResults(QWidget* parent, const QString& title, const QString& summary,
                                 QAbstractItemModel* model)
    : QDialog(parent) {
    setWindowTitle(title);
    lblSummary = new QLabel(summary, this);
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grdResults = new QTableView(this);
    grdResults->setAccessibleName(title);
    grdResults->setModel(model);
    grdResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResults->setAlternatingRowColors(true);
    // A large result must not measure every row: fixed row heights only.
    grdResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdResults->verticalHeader()->setDefaultSectionSize(grdResults->fontMetrics().height() + 6);
    grdResults->horizontalHeader()->setStretchLastSection(true);
    grdResults->resizeColumnsToContents();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(grdResults, 1);
    layout->addWidget(buttons);
    resize(1000, 560);
}
