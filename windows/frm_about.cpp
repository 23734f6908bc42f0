#include "frm_about.h"

#include "help_pages.h"
#include "platform/enter_key.h"
#include "platform/keyed_toolbar.h"
#include "platform/program_info.h"
#include "platform/window_icons.h"
#include "settings/server_addresses.h"
#include "spine/traced.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The product's emblem: a shield with a keyhole on a blue tile.
QPixmap emblem() {
    // Drawn on a transparent 72×72 pixmap; the tile is inset 2 pixels on each side, with 10-pixel
    // corner radii.
    QPixmap picture(72, 72);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(QPointF(0, 0), QPointF(72, 72));
    tile.setColorAt(0.0, QColor(0x10, 0x26, 0x3f));
    tile.setColorAt(1.0, QColor(0x1f, 0x6a, 0x86));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 68, 68), 10, 10);

    // Four cubic curves trace the shield symmetrically about x = 36, from the top point (36, 12)
    // round to the bottom point (36, 62).
    QPainterPath shield;
    shield.moveTo(36, 12);
    shield.cubicTo(46, 18, 53, 18, 58, 18);
    shield.cubicTo(59, 40, 51, 53, 36, 62);
    shield.cubicTo(21, 53, 13, 40, 14, 18);
    shield.cubicTo(19, 18, 26, 18, 36, 12);
    shield.closeSubpath();
    QLinearGradient metal(QPointF(14, 12), QPointF(58, 62));
    metal.setColorAt(0.0, QColor(0xf2, 0xf8, 0xfc));
    metal.setColorAt(1.0, QColor(0x92, 0xc3, 0xdd));
    painter.setBrush(metal);
    painter.drawPath(shield);

    QPainterPath keyhole;
    keyhole.addEllipse(QPointF(36, 33), 6, 6);
    QPainterPath slot;
    slot.moveTo(33, 36);
    slot.lineTo(39, 36);
    slot.lineTo(41, 50);
    slot.lineTo(31, 50);
    slot.closeSubpath();
    painter.setBrush(QColor(0x10, 0x26, 0x3f));
    // The keyhole is the union of a circle of radius 6 and a trapezoid below it. It is filled with
    // the tile's starting colour, so it appears cut through the shield.
    painter.drawPath(keyhole.united(slot));
    return picture;
}

// Scale multiplies the point size, and 1.0 leaves it untouched. Every label can be selected with
// the mouse, so its text can be copied.
QLabel* detailLabel(QWidget* parent, bool bold = false, qreal scale = 1.0) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(bold);
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* parent, Clock clock) : QDialog(parent), clock_(std::move(clock)) {
    // A null clock falls back to the current local time.
    if (!clock_)
        clock_ = [] { return QDateTime::currentDateTime(); };
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    // createControls must run before Form_Load, which sets texts and icons on the widgets it
    // creates.
    createControls();
    Form_Load();
}

QString frmAbout::warningText() {
    return QStringLiteral(
        "Warning: this program is protected by copyright law. Copying it, passing it on or "
        "changing it, in whole or in part, without the written permission of Velmora "
        "Software is not allowed and may lead to claims for damages and to prosecution.");
}

void frmAbout::createControls() {
    ImageList = windowIcons();

    Toolbar = newKeyedToolbar(this,
                              {{QStringLiteral("Close"),
                                QStringLiteral("Close this window"),
                                QKeySequence(Qt::ALT | Qt::Key_C),
                                {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Enter)}},
                               {QStringLiteral("Website"),
                                QStringLiteral("Open the Velmora Software web site"),
                                QKeySequence(Qt::ALT | Qt::Key_W),
                                {}}},
                              [this](const QString& key) { Toolbar_ButtonClick(key); });
    // The action passed is the toolbar's first, so the order of the entries above decides which
    // action this is.
    triggerOnEnter(Toolbar->actions().constFirst()); // Close

    Image1 = new QLabel(this);
    Image1->setPixmap(emblem());
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    fraDetails = new QGroupBox(this);
    lblProductName = detailLabel(fraDetails, true, 1.5);
    lblDesc = detailLabel(fraDetails, true);
    lblVersion = detailLabel(fraDetails);
    lblCopyright = detailLabel(fraDetails);
    lblWarning = detailLabel(fraDetails, false, 0.9);
    lblWarning->setWordWrap(true);
    lblWarning->setText(warningText());
    auto* details = new QVBoxLayout(fraDetails);
    for (QLabel* label : {lblProductName, lblDesc, lblVersion, lblCopyright})
        details->addWidget(label);
    details->addSpacing(8);
    // The warning goes last, after an 8-pixel gap and with stretch 1, so any extra height goes to
    // it.
    details->addWidget(lblWarning, 1);

    auto* body = new QHBoxLayout;
    body->addWidget(Image1);
    body->addWidget(fraDetails, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Toolbar);
    layout->addLayout(body, 1);
    setMinimumWidth(460);
}

void frmAbout::Form_Load() {
    Traced proc("frmAbout.Form_Load");
    if (!proc.step([&] {
            // Icons are matched to actions by object name, so windowIcons and the toolbar entries
            // must use the same names.
            for (QAction* button : Toolbar->actions())
                button->setIcon(ImageList.value(button->objectName()));
        }))
        return;
    proc.step([&] {
        lblProductName->setText(program_info::productName());
        lblDesc->setText(program_info::fileDescription());
        lblVersion->setText(QStringLiteral("Version: ") + program_info::fullVersion());
        lblCopyright->setText(
            QStringLiteral("Copyright (c) 2004 - %1 ").arg(clock_().date().year()) +
            program_info::companyName());
    });
}

void frmAbout::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmAbout.Toolbar_ButtonClick");
    proc.step([&] {
        // Keys are the toolbar entry names; any other key does nothing.
        if (key == QLatin1String("Close"))
            close();
        else if (key == QLatin1String("Website"))
            modHelp::ShowWebPage(settings::serverAddress(settings::Server::Website),
                                 QStringLiteral("Website"));
    });
}
