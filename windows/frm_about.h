#pragma once

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QMap>
#include <functional>

class QGroupBox;
class QLabel;
class QToolBar;

// "About": the product's name, description, version and copyright line, a
// legal warning, and a button that opens the maker's web site.
class frmAbout final : public QDialog {
    Q_OBJECT

public:
    // The clock gives the copyright line's end year; empty: the current time.
    using Clock = std::function<QDateTime()>;

    explicit frmAbout(QWidget* parent = nullptr, Clock clock = {});

    void Toolbar_ButtonClick(const QString& key);

    static QString warningText();

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QLabel* Image1 = nullptr;
    QGroupBox* fraDetails = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblDesc = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblWarning = nullptr;

private:
    void createControls();
    void Form_Load();

    Clock clock_;
};
