#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QStringList>
#include <random>

class QCheckBox;
class QLabel;
class QToolBar;

// "Tip of the Day": one hint at a time, picked at random from TIPOFDAY.TXT among
// the data files, with a check box that switches the start-up display.
class frmTip final : public QDialog {
    Q_OBJECT

public:
    explicit frmTip(QWidget* parent = nullptr);

    // Reads the tips of the file, one per line (empty lines included), and
    // shows one. False when the path is empty or names no file.
    bool LoadTips(const QString& path);
    void NextTip();
    void CloseMe();
    void Toolbar_ButtonClick(const QString& key);

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QLabel* lblTipText = nullptr;
    QCheckBox* chkLoadTipsAtStartup = nullptr;

    const QStringList& tips() const { return tips_; }
    int currentTip() const { return currentTip_; }

    // The label's text before any tip is shown.
    static QString designText();
    // What the label says when the tip file is missing.
    static QString notFoundText();

private:
    void Form_Load();
    void DoNextTip();
    void DisplayCurrentTip();
    void chkLoadTipsAtStartup_Click();

    QStringList tips_;
    int currentTip_ = 0;
    std::mt19937 random_;
    bool loading_ = false;
};
