#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QShortcut;
class QToolButton;

// One end of the user range: the user ID as text, with a finder button beside
// it that lists the ACCPAC users to choose from.
class UserPicker final : public QWidget {
    Q_OBJECT

public:
    explicit UserPicker(QWidget* parent = nullptr);

    QString value() const;
    void setValue(const QString& userId);

    // One user the finder offers.
    struct User {
        QString id;
        QString name;
    };
    // Where the finder takes its users from, asked each time it opens; the
    // finder is available once a source is set.
    void setUserSource(std::function<QList<User>()> source);

    // Opens the finder; a chosen user's ID becomes the value.
    void find();

    // Names the field and its finder button for screen readers: the field
    // sits inside the picker, out of reach of the label that names the picker.
    void setFieldName(const QString& name);

    QLineEdit* edit() const { return edit_; }
    QToolButton* finder() const { return finder_; }

Q_SIGNALS:
    void valueChanged(const QString& userId);

private:
    QLineEdit* edit_;
    QToolButton* finder_;
    QShortcut* finderShortcut_;
    std::function<QList<User>()> source_;
};
