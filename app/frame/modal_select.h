#pragma once

// The modal select picker and the controls that open it.

#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// One option of the picker. Values compare by QVariant equality.
struct QVTModalSelectItem {
    QVariant value;
    QString label;
    QString parentLabel; // when not empty: "parent › label"
};

struct ModalSelectPickerOptions {
    QColor actionColor = KitColor::ink; // the check mark
    Qt::Alignment optionAlignment = Qt::AlignCenter;
    Qt::Alignment textAlign = Qt::AlignCenter;
    QColor textColor = KitColor::navy;
};

// Opens the picker over the window of context and returns the value of the
// tapped item, or none (backdrop, Escape). An empty list returns none at once.
QCoro::Task<std::optional<QVariant>> qvtOpenModalSelectPicker(QWidget *context, QVariant currentValue,
                                                              QList<QVTModalSelectItem> items,
                                                              ModalSelectPickerOptions options = {});

// The larger of h and 36.
qreal qvtSelectHeight(qreal h);

// A drop-down entry: a value and the text that stands for it.
struct DropdownEntry {
    QVariant value;
    QString text;       // plain text of the entry's child
    QString richText;   // used when text is empty
};

// A box that looks like a drop-down and opens the picker.
class ModalDropdownField : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QVariant value;
        QList<DropdownEntry> items;
        std::function<void(const QVariant &)> onChanged; // empty: inert
        qreal height = 36;
        qreal radius = 8;
        QColor fillColor = KitColor::paleFill;
    };
    explicit ModalDropdownField(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

    static QString labelFor(const DropdownEntry &entry);
    QVariant effectiveValue() const;
    QString shownText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> openPicker();
    Props m_props;
};

// A labelled drop-down: optional label (12 px, navy 70 %), 4 px gap, the box.
class QVTLabeledDropdown : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QVariant value;
        QString labelText;        // empty: no label
        QColor fillColor;         // invalid: pale fill
        QList<DropdownEntry> items;
        std::function<void(const QVariant &)> onChanged;
    };
    explicit QVTLabeledDropdown(Props props, QWidget *parent = nullptr);
    ModalDropdownField *field() const { return m_field; }

private:
    ModalDropdownField *m_field = nullptr;
};

// One of a group of mutually exclusive mode cards.
class ModalSelectCard : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        bool selected = false;
        std::function<void()> onTap;
        qreal radius = 12;
        qreal height = 74;
        QColor selectedTextColor = KitColor::onInk;
    };
    explicit ModalSelectCard(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// The label of an option: "parent › text" on one line with an ellipsis.
class LabelWithParent : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString text;
        QString parentLabel;
        TextStyle style;
        Qt::Alignment textAlign = Qt::AlignLeft;
    };
    explicit LabelWithParent(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    // The text as read: "parent › text" or "text".
    QString plainText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};
