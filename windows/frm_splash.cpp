/*
 * Builds and runs the start-up splash window. The constructor calls createControls, which draws
 * the built-in banner into Image1 and places the labels at fixed design positions. It then calls
 * Form_Load, which either swaps in a banner.jpg from the data files with only the version line
 * over it, or fills in the labels for the built-in layout. Only after that does the constructor
 * centre the window, so the centring uses the final size. The first showEvent starts a five-second
 * timer, and both its timeout and any key press end in tmrSplash_Timer, which stops the timer and
 * accepts the dialog.
 */
#include "frm_splash.h"

#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "spine/traced.h"

#include <QDate>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>

namespace {

// The error a picture loader reports for a file it cannot decode.
constexpr int InvalidPicture = 481;

constexpr int SplashIntervalMs = 5000;
// The built-in picture's size. It also fixes the window's size when no banner file is found, and
// the label positions below are laid out for it.
constexpr QSize BuiltInSize(480, 300);

// The built-in banner: a deep blue gradient with a shield-and-keyhole emblem
// in the top-left corner and a darker strip along the bottom for the small print.
QPixmap builtInPicture() {
    // The first fillRect covers every pixel, so the pixmap needs no fill of its own.
    QPixmap picture(BuiltInSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(BuiltInSize));

    QLinearGradient background(area.topLeft(), area.bottomRight());
    background.setColorAt(0.0, QColor(0x10, 0x26, 0x3f));
    background.setColorAt(0.6, QColor(0x17, 0x45, 0x66));
    background.setColorAt(1.0, QColor(0x1f, 0x6a, 0x86));
    painter.fillRect(area, background);

    // A soft glow behind the emblem and a sweeping arc across the banner.
    QRadialGradient glow(QPointF(56, 54), 150);
    glow.setColorAt(0.0, QColor(255, 255, 255, 46));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillRect(area, glow);
    // The ellipse's centre (520, 330) lies beyond the 480 by 300 banner, so only part of its
    // thick, faint outline shows, as an arc across the lower right.
    painter.setPen(QPen(QColor(255, 255, 255, 28), 36));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(520, 330), 260, 200);

    // Accent rule under the heading.
    QLinearGradient rule(QPointF(24, 0), QPointF(456, 0));
    rule.setColorAt(0.0, QColor(0x8f, 0xd0, 0xea, 220));
    rule.setColorAt(1.0, QColor(0x8f, 0xd0, 0xea, 0));
    // A 2-pixel band at y 104, between the product name (top 54) and the description (top 116),
    // fading out from left to right.
    painter.fillRect(QRectF(24, 104, 432, 2), rule);

    // Bottom strip.
    painter.fillRect(QRectF(0, 262, BuiltInSize.width(), 38), QColor(0, 0, 0, 70));

    // The emblem: a shield with a keyhole.
    QPainterPath shield;
    // The shield spans x 24 to 88 and y 22 to 90, left of the name labels, which start at x 104.
    shield.moveTo(56, 22);
    shield.cubicTo(70, 30, 80, 31, 88, 30);
    shield.cubicTo(89, 60, 78, 78, 56, 90);
    shield.cubicTo(34, 78, 23, 60, 24, 30);
    shield.cubicTo(32, 31, 42, 30, 56, 22);
    shield.closeSubpath();
    QLinearGradient metal(QPointF(24, 22), QPointF(88, 90));
    metal.setColorAt(0.0, QColor(0xf2, 0xf8, 0xfc));
    metal.setColorAt(1.0, QColor(0x92, 0xc3, 0xdd));
    painter.setPen(QPen(QColor(0x0b, 0x1d, 0x31), 2));
    painter.setBrush(metal);
    painter.drawPath(shield);

    QPainterPath keyhole;
    keyhole.addEllipse(QPointF(56, 50), 8, 8);
    QPainterPath slot;
    slot.moveTo(52, 54);
    slot.lineTo(60, 54);
    slot.lineTo(63, 74);
    slot.lineTo(49, 74);
    slot.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x26, 0x3f));
    // Uniting the round hole with the tapering slot gives a single outline. It is filled without a
    // pen in the background's first gradient colour, so it reads as a cut-out.
    painter.drawPath(keyhole.united(slot));
    return picture;
}

QFont designFont(const QString& family, qreal points, bool bold) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Places a label at its design position: a fixed left, top and width, and the
// height its font needs.
void place(QLabel* label, int left, int top, int width,
           Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    label->setAlignment(alignment);
    // The extra 4 pixels leave room around the text; e.g. a font 18 pixels high gets a 22-pixel
    // label.
    label->setGeometry(left, top, width, label->fontMetrics().height() + 4);
}

} // namespace

frmSplash::frmSplash(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    createControls();
    Form_Load();
    // Centred on the screen it opens on, before it is first drawn.
    if (const QScreen* where = screen())
        move(where->availableGeometry().center() - rect().center());
}

void frmSplash::createControls() {
    setWindowTitle(program_info::productName());

    // Image1 starts with the built-in picture; Form_Load replaces it when a banner file exists.
    Image1 = new QLabel(this);
    Image1->setPixmap(builtInPicture());
    Image1->setGeometry(QRect(QPoint(0, 0), BuiltInSize));
    setFixedSize(BuiltInSize);

    tmrSplash = new QTimer(this);
    tmrSplash->setInterval(SplashIntervalMs);
    connect(tmrSplash, &QTimer::timeout, this, &frmSplash::tmrSplash_Timer);

    const QColor white(Qt::white);
    const QColor pale(0xcf, 0xe6, 0xf5);
    lblCompanyProduct = makeLabel(this, designFont(QStringLiteral("Arial"), 15.75, true), pale);
    lblProductName = makeLabel(this, designFont(QStringLiteral("Arial"), 18, true), white);
    lblDesc = makeLabel(this, designFont(QStringLiteral("Arial"), 14.25, true), white);
    lblVersion = makeLabel(this, designFont(QStringLiteral("Arial"), 12, true), pale);
    lblUtilities = makeLabel(this, designFont(QStringLiteral("MS Sans Serif"), 8.25, true), white);
    lblCopyright = makeLabel(this, designFont(QStringLiteral("Arial"), 8.25, false), pale);
    lblWarning = makeLabel(this, designFont(QStringLiteral("Arial"), 8.25, false), white);

    // Left, top and width are in pixels on the 480 by 300 picture. The two top labels start right
    // of the emblem, and the bottom pair sit inside the dark strip that begins at y 262.
    place(lblCompanyProduct, 104, 26, 352);
    place(lblProductName, 104, 54, 352);
    place(lblDesc, 24, 116, 432);
    place(lblVersion, 24, 150, 432);
    place(lblUtilities, 24, 178, 432);
    place(lblWarning, 24, 272, 180);
    place(lblCopyright, 196, 272, 264, Qt::AlignRight | Qt::AlignVCenter);
}

// A twip is 1/1440 inch, so the result depends on the horizontal logical DPI; e.g. at 96 DPI, 7920
// twips is 528 pixels and 2230 twips is 149 (148.67 rounded).
int frmSplash::twipsToPixels(int twips) const {
    return qRound(twips * logicalDpiX() / 1440.0);
}

void frmSplash::Form_Load() {
    Traced proc("frmSplash.Form_Load");
    const QString banner = program_folders::findDataFile(QStringLiteral("banner.jpg"));
    const QString version = program_info::fullVersion();

    bool customBanner = false;
    // When this first step reports failure, none of the remaining steps run.
    if (!proc.step([&] { customBanner = QFileInfo(banner).isFile(); }))
        return;

    if (customBanner) {
        proc.step([&] {
            QPixmap picture;
            // A file that exists but does not decode raises InvalidPicture with its path.
            if (!picture.load(banner))
                raiseError(InvalidPicture, QStringLiteral("Invalid picture: %1").arg(banner));
            Image1->setPixmap(picture);
            Image1->setGeometry(QRect(QPoint(0, 0), picture.size()));
            Image1->show();
        });
        // Over a custom banner only the version line is shown, so every other label is hidden.
        proc.step([&] {
            for (QLabel* label : {lblCompanyProduct, lblProductName, lblDesc, lblUtilities,
                                  lblCopyright, lblWarning})
                label->hide();
        });
        proc.step([&] {
            lblVersion->setText(QStringLiteral("Version ") + version);
            // adjustSize fits the label to its text, because its design width belongs to the
            // built-in layout.
            lblVersion->adjustSize();
            lblVersion->move(twipsToPixels(BannerVersionLeftTwips),
                             twipsToPixels(BannerVersionTopTwips));
            lblVersion->show();
        });
        // The window takes the banner's own size, which may differ from 480 by 300; the
        // constructor centres it afterwards.
        proc.step([&] { setFixedSize(Image1->pixmap().size()); });
        return;
    }

    proc.step([&] {
        // Re-applies the built-in picture's geometry and the window size, the same values
        // createControls already set.
        Image1->setGeometry(QRect(QPoint(0, 0), Image1->pixmap().size()));
        Image1->show();
        setFixedSize(Image1->pixmap().size());
    });
    proc.step([&] {
        lblWarning->setText(QStringLiteral("Loading ..."));
        lblCompanyProduct->setText(program_info::companyName());
        lblProductName->setText(program_info::productName());
        lblDesc->setText(program_info::fileDescription());
        lblVersion->setText(QStringLiteral("Version ") + version);
        lblUtilities->setText(QStringLiteral("(Velmora Utilities - Version: ") + version +
                              QLatin1Char(')'));
        lblCopyright->setText(QStringLiteral("Copyright © 2004 - %1 %2")
                                  .arg(QDate::currentDate().year())
                                  .arg(program_info::companyName()));
    });
}

void frmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts the timer, so hiding and showing the window again does not
    // restart the five seconds.
    if (opened_)
        return;
    opened_ = true;
    tmrSplash->start();
}

void frmSplash::tmrSplash_Timer() {
    Traced proc("frmSplash.tmrSplash_Timer");
    // The timer repeats until stopped, so stopping it first keeps a later timeout from accepting a
    // second time.
    proc.step([&] { tmrSplash->stop(); });
    proc.step([&] { accept(); });
}

void frmSplash::Form_KeyPress() {
    Traced proc("frmSplash.Form_KeyPress");
    proc.step([&] { tmrSplash_Timer(); });
}

void frmSplash::keyPressEvent(QKeyEvent* event) {
    // Not calling QDialog's handler skips its own key handling, such as Escape rejecting. Every
    // key therefore closes the window as accepted.
    event->accept();
    Form_KeyPress();
}
