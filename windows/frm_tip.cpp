/*
 * Runs the Tip of the Day dialog. The constructor builds a toolbar with Next and OK, a light-bulb
 * picture, the tip label and the start-up check box. Form_Load then restores the check box from
 * the settings, seeds the random engine from the clock and loads TIPOFDAY.TXT, showing how to make
 * that file when it is missing. The tips are split into lines and kept in tips_; DoNextTip picks a
 * 1-based index into them at random, and DisplayCurrentTip puts that line on the label. The check
 * box's change handler is connected only after Form_Load, so restoring the stored state does not
 * write it straight back.
 */
#include "frm_tip.h"

#include "platform/enter_key.h"
#include "platform/keyed_toolbar.h"
#include "platform/program_folders.h"
#include "platform/regular_file.h"
#include "platform/window_icons.h"
#include "settings/ini_store.h"
#include "settings/settings_keys.h"
#include "spine/traced.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStringDecoder>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>

namespace {

const QString TipFileName = QStringLiteral("TIPOFDAY.TXT");
// A tip file holds a few hundred lines; anything near this size is not one.
constexpr qint64 MaxTipFileBytes = platform::files::MiB;

// A 48 by 64 drawing on a transparent background: a filled disc over a rectangular base crossed by
// two lines.
QPixmap lightBulb() {
    QPixmap picture(48, 64);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x60, 0x00), 2));
    painter.setBrush(QColor(0xff, 0xd8, 0x40));
    painter.drawEllipse(6, 4, 36, 36);
    painter.setBrush(QColor(0x90, 0x90, 0x90));
    painter.drawRect(16, 40, 16, 14);
    painter.drawLine(16, 45, 32, 45);
    painter.drawLine(16, 50, 32, 50);
    return picture;
}

// Splits text into lines ended by CR LF, a lone CR or LF; a final line end
// does not start another tip.
QStringList splitLines(const QString& text) {
    // pending records whether characters have arrived since the last line end; e.g. "a\r\nb\n"
    // gives ["a", "b"], "a\n\nb" gives ["a", "", "b"], and empty text gives no lines.
    QStringList lines;
    QString current;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one line end: the LF is skipped so it does not close a second, empty
            // line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines << current;
            current.clear();
            pending = false;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        lines << current;
    return lines;
}

QString decode(const QByteArray& bytes) {
    // The whole buffer is decoded at once. If any sequence is not valid UTF-8, the entire file is
    // read again as Latin-1, which maps every byte to a character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

frmTip::frmTip(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setModal(true);

    // Keyed by the toolbar buttons' object names; Form_Load sets each button's icon from this map.
    ImageList.insert(QStringLiteral("Next"),
                     glyphIcon(QColor(0x2e, 0x6d, 0xb4), QStringLiteral(">")));
    ImageList.insert(QStringLiteral("OK"),
                     glyphIcon(QColor(0x3a, 0x8a, 0x3a), QStringLiteral("\u2713")));

    // Every button click arrives at Toolbar_ButtonClick with that button's key.
    Toolbar = newKeyedToolbar(this,
                              {{QStringLiteral("Next"), {}, QKeySequence(Qt::ALT | Qt::Key_N), {}},
                               {QStringLiteral("OK"), {}, {}, {QKeySequence(Qt::Key_Enter)}}},
                              [this](const QString& key) { Toolbar_ButtonClick(key); });
    triggerOnEnter(Toolbar->actions().constLast()); // OK

    auto* picture = new QLabel(this);
    picture->setPixmap(lightBulb());
    picture->setAlignment(Qt::AlignTop);

    auto* heading = new QLabel(QStringLiteral("Did you know..."), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // The heading is 1.4 times the default point size; e.g. 9 points becomes 12.6.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    heading->setFont(headingFont);

    lblTipText = new QLabel(designText(), this);
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTipText->setMinimumSize(360, 120);
    lblTipText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);

    auto* text = new QVBoxLayout;
    text->addWidget(heading);
    text->addWidget(lblTipText, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(picture);
    body->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Toolbar);
    layout->addLayout(body, 1);
    layout->addWidget(chkLoadTipsAtStartup);

    // This must run after the widgets exist, since it writes to the check box, the label and the
    // toolbar's actions.
    Form_Load();
    connect(chkLoadTipsAtStartup, &QCheckBox::stateChanged, this,
            [this] { chkLoadTipsAtStartup_Click(); });
}

QString frmTip::designText() {
    return QStringLiteral("Tips about Quorvane appear here.");
}

QString frmTip::notFoundText() {
    // The CR LF pairs put a blank line between the question and the instructions.
    return QStringLiteral("That the ") + TipFileName + QStringLiteral(" file was not found? ") +
           QStringLiteral("\r\n\r\n") + QStringLiteral("Create a text file named ") + TipFileName +
           QStringLiteral(" using NotePad with 1 tip per line. ") +
           QStringLiteral("Then place it in the same directory as the application. ");
}

void frmTip::Form_Load() {
    Traced proc("frmTip.Form_Load");
    proc.step([&] {
        const QString stored = settings::read(settings::key::ShowTipsAtStartup);
        // With no stored value, the state counts as 1, checked. A stored 2 makes the box
        // three-state and partly checked, 0 unchecks it, and any other value shows as checked.
        const int state = stored.isEmpty() ? 1 : settings::flagValue(stored);
        chkLoadTipsAtStartup->setTristate(state == 2);
        chkLoadTipsAtStartup->setCheckState(state == 0   ? Qt::Unchecked
                                            : state == 2 ? Qt::PartiallyChecked
                                                         : Qt::Checked);
    });
    proc.step([&] {
        // Seeded from the clock so that each opening draws a different run of tips.
        random_.seed(static_cast<std::mt19937::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
    });
    proc.step([&] {
        // LoadTips returns false for an empty path or one naming no file, and the instructions
        // then replace the design text.
        if (!LoadTips(program_folders::findDataFile(TipFileName)))
            lblTipText->setText(notFoundText());
    });
    proc.step([&] {
        // A button whose object name has no entry in ImageList gets an empty icon.
        for (QAction* button : Toolbar->actions())
            button->setIcon(ImageList.value(button->objectName()));
    });
}

bool frmTip::LoadTips(const QString& path) {
    Traced proc("frmTip.LoadTips");
    bool loaded = false;
    proc.step([&] {
        // A missing file says how to get one; anything else in its place
        // (a folder, a named pipe, a huge file) is refused by name.
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
        tips_ = splitLines(decode(
            platform::files::readRegularFile(path, MaxTipFileBytes, QStringLiteral("tip file"))));
        // A tip is shown as soon as the file is read. An empty file leaves tips_ empty and the
        // label's text unchanged.
        DoNextTip();
        loaded = true;
    });
    return loaded;
}

void frmTip::DoNextTip() {
    Traced proc("frmTip.DoNextTip");
    proc.step([&] {
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        // e.g. with 4 tips, r = 0.6 gives 0.6 * 4 + 1 = 3.4, so tip 3.
        const auto count = static_cast<float>(tips_.size());
        // Integer part of r * n + 1: every tip equally likely.
        currentTip_ = static_cast<int>(uniform(random_) * count + 1.0f);
        if (currentTip_ > tips_.size()) // float rounding at r just below 1
            currentTip_ = static_cast<int>(tips_.size());
        // With no tips the draw gives 1, the check above lowers it to 0, and this raises it back
        // to 1; DisplayCurrentTip then shows nothing.
        if (currentTip_ < 1)
            currentTip_ = 1;
    });
    proc.step([&] { DisplayCurrentTip(); });
}

void frmTip::DisplayCurrentTip() {
    Traced proc("frmTip.DisplayCurrentTip");
    proc.step([&] {
        // currentTip_ is 1-based, hence the minus one. An empty list leaves the label as it is.
        if (!tips_.isEmpty())
            lblTipText->setText(tips_.at(currentTip_ - 1));
    });
}

void frmTip::NextTip() {
    Traced proc("frmTip.NextTip");
    proc.step([&] { DoNextTip(); });
}

void frmTip::CloseMe() {
    Traced proc("frmTip.CloseMe");
    proc.step([&] { accept(); });
}

void frmTip::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmTip.Toolbar_ButtonClick");
    proc.step([&] {
        // Any key other than Next and OK does nothing.
        if (key == QLatin1String("Next"))
            NextTip();
        else if (key == QLatin1String("OK"))
            CloseMe();
    });
}

void frmTip::chkLoadTipsAtStartup_Click() {
    Traced proc("frmTip.chkLoadTipsAtStartup_Click");
    proc.step([&] {
        // This is the inverse of Form_Load's mapping: checked is stored as 1, partly checked as 2
        // and unchecked as 0. The value is written on every change of the box.
        const int state = chkLoadTipsAtStartup->checkState() == Qt::Checked            ? 1
                          : chkLoadTipsAtStartup->checkState() == Qt::PartiallyChecked ? 2
                                                                                       : 0;
        settings::write(settings::key::ShowTipsAtStartup, QString::number(state));
    });
}
