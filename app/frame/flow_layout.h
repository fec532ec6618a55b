#pragma once

// Children laid out like words: left to right at their size hints, a new row
// when the next one does not fit. Its height follows its width.

#include <QLayout>
#include <QList>

class QVTFlowLayout : public QLayout
{
public:
    struct Options
    {
        int gap = 0;        // between two items of a row
        int rowGap = 0;     // between two rows
        bool centreRows = false; // items sit on their row's middle (else its top)
        bool clampWidth = false; // an item wider than the layout gets its width
    };

    explicit QVTFlowLayout(Options options, QWidget *parent = nullptr);
    ~QVTFlowLayout() override;

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int place(const QRect &rect, bool apply) const;

    Options m_options;
    QList<QLayoutItem *> m_items;
};
