/*
 * A table view over the security matrix that shows the table through a MatrixViewModel and keeps
 * its first FrozenColumns columns in place with a second view laid over its left edge. setModel
 * feeds the table model to the proxy, gives both views one selection model and applies the find
 * again. Header clicks sort, the find bar's text becomes a RowFilter, and a change of current row
 * moves the table's own position to the row behind it. The context menu offers a question about
 * the clicked resource, group or user for the find bar to ask, and Copy puts the selected rows on
 * the clipboard as tab-separated text.
 */
#include "app/security_grid.h"

#include "app/find_bar.h"
#include "app/matrix_view_model.h"
#include "security/table_model.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

SecurityGrid::SecurityGrid(QWidget* parent) : QTableView(parent) {
    viewModel_ = new MatrixViewModel(this);
    // The find bar gets the grid's parent, not the grid; the destructor deletes it only when it
    // has no parent.
    findBar_ = new FindBar(parent);

    // The frozen columns: a view over the same model laid over the left edge,
    // scrolled with the grid's vertical scroll bar and never sideways.
    frozen_ = new QTableView(this);
    frozen_->setObjectName(QStringLiteral("frozenColumns"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // The grid's viewport goes under the overlay so the frozen cells paint over the scrolled ones.
    viewport()->stackUnder(frozen_);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    frozen_->setVerticalScrollMode(ScrollPerPixel);

    // Each scroll bar drives the other, so scrolling over the overlay also moves the grid;
    // setValue with an unchanged value emits nothing, which ends the loop.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                // Only frozen columns' widths are copied, keeping the overlay exactly as wide as
                // the columns it covers.
                if (section < FrozenColumns) {
                    frozen_->setColumnWidth(section, size);
                    updateFrozenGeometry();
                }
            });

    // Sorting by header clicks, on either header.
    for (QHeaderView* header : {horizontalHeader(), frozen_->horizontalHeader()}) {
        header->setSectionsClickable(true);
        header->setSortIndicatorShown(false);
        // Both headers go to one handler, so clicking a frozen column sorts just as a scrolled one
        // does.
        connect(header, &QHeaderView::sectionClicked, this, &SecurityGrid::sortClicked);
    }

    frozen_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The overlay receives clicks on its own area, so its context menu is built separately for its
    // position.
    connect(frozen_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = cellMenu(frozen_->indexAt(at)))
            menu->popup(frozen_->viewport()->mapToGlobal(at));
    });

    // A window-wide shortcut opens the find from anywhere in the window, not only while the grid
    // has focus.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, findBar_.data(), &FindBar::open);
    connect(findBar_.data(), &FindBar::findChanged, this, &SecurityGrid::applyFind);
    connect(findBar_.data(), &FindBar::closed, this, [this] { setFocus(Qt::OtherFocusReason); });
    connect(viewModel_, &MatrixViewModel::shownRowsChanged, this,
            [this] { Q_EMIT resourcesPanelChanged(resourcesPanelText()); });
    // A view reset keeps the header's sizes but not the frozen view's hidden
    // columns and row height.
    connect(viewModel_, &QAbstractItemModel::modelReset, this, &SecurityGrid::followFrozenColumns);
}

// A find bar with a parent goes with that parent; only one without a parent is deleted here.
SecurityGrid::~SecurityGrid() {
    if (findBar_ != nullptr && findBar_->parent() == nullptr)
        delete findBar_;
}

void SecurityGrid::setModel(QAbstractItemModel* model) {
    // Null for any model that is not a MemoryTableModel; the methods that read the table check
    // this first.
    tableModel_ = qobject_cast<MemoryTableModel*>(model);
    viewModel_->setSourceModel(model);
    if (model == nullptr) {
        // Detached, as a plain grid would be; the sort and the find are kept.
        frozen_->setModel(nullptr);
        QTableView::setModel(nullptr);
        return;
    }
    // The views are attached to the proxy only once; later calls only change the proxy's source
    // and keep the selection model and its connection.
    if (QTableView::model() != viewModel_) {
        QItemSelectionModel* old = selectionModel();
        QTableView::setModel(viewModel_);
        frozen_->setModel(viewModel_);
        frozen_->setSelectionModel(selectionModel());
        // Setting a view's model gives it a new selection model without deleting the old one, so
        // the old one is deleted here once the overlay shares the new one.
        delete old;
        connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { followCurrentRow(current); });
    }
    QStringList captions;
    for (int c = 0; c < viewModel_->columnCount(); ++c)
        captions << viewModel_->headerData(c, Qt::Horizontal).toString();
    if (!captions.isEmpty() && findBar_ != nullptr)
        findBar_->setColumns(captions);
    // The find is applied to the new table, so it outlasts a new retrieval.
    applyFind();
    followFrozenColumns();
}

void SecurityGrid::followFrozenColumns() {
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    frozen_->setAlternatingRowColors(alternatingRowColors());
    // Row heights are copied and fixed so the overlay's rows stay level with the grid's all the
    // way down.
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < viewModel_->columnCount(); ++c) {
        frozen_->setColumnHidden(c, c >= FrozenColumns);
        if (c < FrozenColumns)
            frozen_->setColumnWidth(c, columnWidth(c));
    }
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    updateFrozenGeometry();
}

int SecurityGrid::frozenWidth() const {
    int width = 0;
    // min covers models with fewer columns than FrozenColumns; no columns gives width 0, which
    // hides the overlay.
    for (int c = 0; c < std::min(FrozenColumns, viewModel_->columnCount()); ++c)
        width += columnWidth(c);
    return width;
}

void SecurityGrid::updateFrozenGeometry() {
    const int width = frozenWidth();
    frozen_->setVisible(width > 0);
    // The overlay sits inside the frame, right of the row header when that is shown, and is as
    // tall as the viewport plus the column header, so its own header covers the frozen captions.
    frozen_->setGeometry(verticalHeader()->isVisible() ? verticalHeader()->width() + frameWidth()
                                                       : frameWidth(),
                         frameWidth(), width, viewport()->height() + horizontalHeader()->height());
}

void SecurityGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

QModelIndex SecurityGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Moving left onto a column hidden under the frozen ones scrolls it out.
    if (cursorAction == MoveLeft && current.column() >= FrozenColumns &&
        visualRect(current).topLeft().x() < frozenWidth()) {
        // A cell starting at x 120 under frozen columns 200 wide gives -80, scrolling left by 80
        // pixels so the cell starts at the overlay's edge.
        const int by = visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + by);
    }
    return current;
}

void SecurityGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The frozen columns are always in view: only the rows need scrolling.
    if (index.column() >= FrozenColumns)
        QTableView::scrollTo(index, hint);
    else if (index.isValid())
        QTableView::scrollTo(viewModel_->index(index.row(), FrozenColumns), hint);
}

void SecurityGrid::sortClicked(int section) {
    if (viewModel_->columnCount() == 0)
        return;
    // A second click on an ascending column makes it descending; any other click, a third on the
    // same column included, starts ascending again.
    sortOrder_ = section == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                            : Qt::AscendingOrder;
    sortColumn_ = section;
    for (QHeaderView* header : {horizontalHeader(), frozen_->horizontalHeader()}) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, sortOrder_);
    }
    viewModel_->sort(section, sortOrder_);
}

int SecurityGrid::fieldOf(const char* name) const {
    if (tableModel_ == nullptr || tableModel_->table() == nullptr)
        return -1;
    return tableModel_->table()->fieldIndex(QString::fromLatin1(name));
}

void SecurityGrid::applyFind() {
    security::RowFilter filter;
    // With no find bar or an empty text, the filter stays default-constructed.
    const QString text = findBar_ != nullptr ? findBar_->text() : QString();
    if (!text.isEmpty()) {
        const FindBar::Scope scope = findBar_->scope();
        switch (scope.kind) {
        case FindBar::Scope::AllColumns:
            // One condition per column, joined through anyOf.
            filter.anyOf = true;
            for (int c = 0; c < viewModel_->columnCount(); ++c)
                filter.conditions.push_back({c, text, false});
            break;
        case FindBar::Scope::Column:
            filter.conditions.push_back({scope.column, text, false});
            break;
        case FindBar::Scope::Asking:
            if (tableModel_ != nullptr && tableModel_->table() != nullptr) {
                // An unfinished question ("GL:") keeps no row.
                filter = security::questionFilter(*tableModel_->table(), scope.question, text)
                             .value_or(security::RowFilter{{{0, QString(), true}}, false});
            }
            break;
        }
    }
    viewModel_->setFilter(std::move(filter));
    if (findBar_ != nullptr)
        findBar_->showMatches(viewModel_->rowCount());
}

void SecurityGrid::followCurrentRow(const QModelIndex& current) {
    if (!current.isValid() || tableModel_ == nullptr || tableModel_->table() == nullptr)
        return;
    MemoryTable& table = *tableModel_->table();
    // Positions are 1-based: shown row 0 behind table row 4 moves the table to 5. A closed table,
    // or one adding a record, stays where it is.
    if (table.isOpen() && !table.isAdding())
        table.setAbsolutePosition(viewModel_->tableRow(current.row()) + 1);
}

bool SecurityGrid::isFinding() const {
    return viewModel_->filter().isActive();
}

std::vector<int> SecurityGrid::shownTableRows() const {
    return viewModel_->shownTableRows();
}

QString SecurityGrid::resourcesPanelText() const {
    const int total = viewModel_->totalRows();
    // For example "Total Resources\t\t: 250" with no find, and "Total Resources\t\t: 12 / 250"
    // when a find keeps 12 of them.
    if (!isFinding())
        return QStringLiteral("Total Resources\t\t: %1").arg(total);
    return QStringLiteral("Total Resources\t\t: %1 / %2").arg(viewModel_->rowCount()).arg(total);
}

QString SecurityGrid::cellText(int row, int column) const {
    QString text = viewModel_->index(row, column).data().toString();
    // A tab or a line break inside a value would split the pasted table.
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

QString SecurityGrid::selectedRowsText() const {
    if (selectionModel() == nullptr)
        return {};
    std::vector<int> rows;
    // Rows from every range are sorted and made unique, so overlapping or reversed selections copy
    // each row once, in shown order.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return {};
    const int columns = viewModel_->columnCount();
    QString text;
    // The first line is the trimmed column captions, tab-separated and ending in a newline like
    // every row.
    for (int c = 0; c < columns; ++c) {
        text += viewModel_->headerData(c, Qt::Horizontal).toString().trimmed();
        text += c + 1 < columns ? u'\t' : u'\n';
    }
    for (int row : rows) {
        for (int c = 0; c < columns; ++c) {
            // These are proxy rows, so a copy follows the find and the sort on screen.
            text += cellText(row, c);
            text += c + 1 < columns ? u'\t' : u'\n';
        }
    }
    return text;
}

void SecurityGrid::copySelection() {
    const QString text = selectedRowsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void SecurityGrid::keyPressEvent(QKeyEvent* event) {
    // The Copy key is caught before the base class sees it, so whole selected rows go to the
    // clipboard.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QMenu* SecurityGrid::cellMenu(const QModelIndex& index) {
    if (!index.isValid() || tableModel_ == nullptr || tableModel_->table() == nullptr)
        return nullptr;
    const MemoryTable& table = *tableModel_->table();
    // Values come from the table row behind the clicked shown row; the column needs no mapping,
    // since the proxy passes columns through.
    const int row = viewModel_->tableRow(index.row());
    const auto value = [&](const char* field) {
        return table.valueAt(row, fieldOf(field)).toString();
    };
    const QString field = table.field(index.column()).name;
    // Only one menu exists at a time: the last one lives on for its actions until the next request
    // replaces it.
    delete menu_;
    menu_ = new QMenu(this);
    const auto ask = [this](const QString& caption, security::Question question,
                            const QString& text) {
        QAction* action = menu_->addAction(caption);
        // Each action carries its own question and text; a resource click asks WhoHas with text
        // built from that row's AppID and ResID.
        connect(action, &QAction::triggered, findBar_.data(),
                [this, question, text] { findBar_->ask(question, text); });
    };
    // The clicked column chooses the question; any other column gets only Copy.
    if (field == QLatin1String("ResID") || field == QLatin1String("ResDesc"))
        ask(QStringLiteral("Who has this &resource?"), security::Question::WhoHas,
            security::questionText(security::Question::WhoHas, value("AppID"), value("ResID")));
    else if (field == QLatin1String("SecGrpID") || field == QLatin1String("SecGrpName"))
        ask(QStringLiteral("&Members of this group"), security::Question::GroupMembers,
            security::questionText(security::Question::GroupMembers, value("AppID"),
                                   value("SecGrpID")));
    else if (field == QLatin1String("UserID") || field == QLatin1String("UserName"))
        ask(QStringLiteral("&Everything this user can do"), security::Question::UserRights,
            value("UserID"));
    if (!menu_->isEmpty())
        menu_->addSeparator();
    QAction* copy = menu_->addAction(QStringLiteral("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &SecurityGrid::copySelection);
    return menu_;
}

void SecurityGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = cellMenu(indexAt(event->pos())))
        menu->popup(event->globalPos());
}
