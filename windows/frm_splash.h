#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The splash window shown while the program starts: a banner picture with the
// product's name and version. It closes itself after five seconds, or at once
// when a key is pressed.
//
// Two layouts: a "banner.jpg" among the data files replaces the built-in
// picture and leaves only the version line on it; otherwise the built-in
// picture carries the company, product, description, version, copyright and
// "Loading ..." labels.
class frmSplash final : public QDialog {
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);

    // The controls, public so that tests can read them.
    QLabel* Image1 = nullptr;
    QTimer* tmrSplash = nullptr;
    QLabel* lblCompanyProduct = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblDesc = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblUtilities = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblWarning = nullptr;

    // Where the version line sits on a custom banner, in twips from the
    // window's top-left corner.
    static constexpr int BannerVersionTopTwips = 2230;
    static constexpr int BannerVersionLeftTwips = 7920;

public Q_SLOTS:
    // Stops the timer and closes the window (accepted).
    void tmrSplash_Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void Form_Load();
    void Form_KeyPress();
    int twipsToPixels(int twips) const;

    bool opened_ = false;
};
