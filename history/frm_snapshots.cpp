/*
 * A modal picker listing the stored snapshots, from which the user picks one to compare with.
 * choose builds the dialog, loads the list and returns the selected snapshot only when the dialog
 * is accepted. setSnapshots fills both the widget and snapshots_, which chosen searches by the ID
 * kept in each item. Compare and Forget are enabled only while an item is selected, and a
 * successful forget reloads the whole list.
 */
#include "history/frm_snapshots.h"

#include "history/window_commands.h"
#include "platform/dialogs.h"
#include "platform/local_time.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Each item keeps its snapshot ID in column 0 under this role, so chosen can match it back to
// snapshots_ whatever the displayed order.
constexpr int IdRole = Qt::UserRole;
}

frmSnapshots::frmSnapshots(QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this)),
      compare_(new QPushButton(tr("&Compare"), this)),
      forget_(new QPushButton(tr("&Forget..."), this)) {
    setWindowTitle(tr("Compare with Snapshot"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(
        tr("Choose the snapshot to compare the security matrix with (the last Filter):"), this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    list_->setHeaderLabels({tr("ID"), tr("Taken"), tr("Company"), tr("Users"), tr("Module"),
                            tr("Rows"), tr("By"), tr("Database")});
    list_->setAccessibleName(tr("Snapshots"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(compare_, QDialogButtonBox::AcceptRole);
    buttons->addButton(forget_, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(tr("C&lose"));
    layout->addWidget(buttons);
    compare_->setDefault(true);
    connect(compare_, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(forget_, &QPushButton::clicked, this, &frmSnapshots::forgetChosen);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &frmSnapshots::updateButtons);
    // Activation, such as a double-click or Enter, accepts only when a snapshot is selected.
    connect(list_, &QTreeWidget::itemActivated, this, [this] {
        if (chosen())
            accept();
    });
    resize(760, 360);
    // Both buttons start disabled, since the list is still empty here.
    updateButtons();
}

std::optional<history::SnapshotInfo> frmSnapshots::choose(QWidget* parent) {
    frmSnapshots window(parent);
    window.loadSnapshots();
    // With nothing stored the dialog is never shown. An information box explains how to keep a
    // snapshot, and the caller gets no snapshot.
    if (window.snapshots_.isEmpty()) {
        platform::dialogs().ask({tr("Compare with Snapshot"),
                                 tr("No snapshots are kept yet. Keep one with \"Keep snapshot\" "
                                    "after a Filter."),
                                 platform::Icon::Information, platform::Buttons::OK});
        return std::nullopt;
    }
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.chosen();
}

void frmSnapshots::loadSnapshots() {
    setSnapshots(modHistory::ListSnapshots());
}

void frmSnapshots::setSnapshots(const QList<history::SnapshotInfo>& snapshots) {
    snapshots_ = snapshots;
    list_->clear();
    // Walks the list backwards, so the last entry of snapshots appears at the top.
    for (auto it = snapshots.crbegin(); it != snapshots.crend(); ++it) {
        auto* item = new QTreeWidgetItem(
            list_, {QString::number(it->id), platform::shownWithZone(it->takenAt), it->companyId,
                    it->fromUser + QStringLiteral(" - ") + it->toUser, it->module,
                    QLocale().toString(it->rowCount), it->takenBy,
                    // Two databases may hold the same company ID.
                    it->companyDatabase.isEmpty() ? tr("(not recorded)") : it->companyDatabase});
        item->setData(0, IdRole, it->id);
        // Every column gets a tooltip carrying the rows' hash, but only when a hash was recorded.
        if (!it->rowsSha256.isEmpty())
            for (int c = 0; c < item->columnCount(); ++c)
                item->setToolTip(c, QStringLiteral("SHA-256 of the rows: %1").arg(it->rowsSha256));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->resizeColumnToContents(c);
    // The top row is made current so Compare is ready at once; updateButtons then reads that
    // selection.
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    updateButtons();
}

std::optional<history::SnapshotInfo> frmSnapshots::chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    // A current item that is not selected counts as no choice, so the buttons and the result
    // follow the visible selection.
    if (!item || !item->isSelected())
        return std::nullopt;
    const qint64 id = item->data(0, IdRole).toLongLong();
    for (const history::SnapshotInfo& s : snapshots_)
        if (s.id == id)
            return s;
    return std::nullopt;
}

void frmSnapshots::forgetChosen() {
    const std::optional<history::SnapshotInfo> snapshot = chosen();
    // The list is reloaded only when ForgetSnapshot reports success.
    if (snapshot && modHistory::ForgetSnapshot(*snapshot))
        loadSnapshots();
}

void frmSnapshots::updateButtons() {
    const bool any = chosen().has_value();
    compare_->setEnabled(any);
    forget_->setEnabled(any);
}
