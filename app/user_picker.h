#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// One end of the user range: the user ID as text, with a finder button beside
// it that lists the ACCPAC users to choose from.
class UserPicker final : public QWidget {
    Q_OBJECT

public:
    explicit UserPicker(QWidget* parent = nullptr);

    QString value() const;
    void setValue(const QString& userId);

    QLineEdit* edit() const { return edit_; }
    QToolButton* finder() const { return finder_; }

Q_SIGNALS:
    void valueChanged(const QString& userId);

private:
    QLineEdit* edit_;
    QToolButton* finder_;
};
