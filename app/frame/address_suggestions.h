#pragma once

// The address suggestions of a form: the floating list under the address
// field and the overlay that keeps it there, on the window's layer.

#include "client/google_places.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QLabel;
class QVBoxLayout;

// The floating list under the address field: "Recherche...", the error, or
// one row per suggestion (tap: pick).
class AddressSuggestionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AddressSuggestionsPanel(QWidget *parent = nullptr);
    void showData(bool searching, const QString &errorText, const QList<QVTGooglePlaceSuggestion> &suggestions);
    QList<QWidget *> rows() const { return m_rows; }
    QString message() const;
    // The panel's greatest height (220 unless set).
    void setHeightLimit(int height) { m_heightLimit = height; }
    int heightLimit() const { return m_heightLimit; }

Q_SIGNALS:
    void picked(const QVTGooglePlaceSuggestion &suggestion);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_list = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_scrollHost = nullptr;
    QList<QWidget *> m_rows;
    bool m_error = false;
    int m_heightLimit = 220;
};

// Hangs an AddressSuggestionsPanel on the window of its page, under an
// address field: as wide as the field (fallbackWidth while it has no width),
// raised over the page, placed again after the field or the window moved,
// was resized, shown or hidden, and when the page scrolls (followScroll);
// hidden while the field is off screen; removed when there is nothing to
// show and with its page.
class AddressSuggestionsOverlay : public QObject
{
    Q_OBJECT
public:
    struct Look {
        QString objectName;             // the panel's; empty: its own
        std::optional<int> heightLimit; // none: the panel's own
        int fallbackWidth = 340;
        std::optional<int> drop;        // the panel's top under the field's top; none: 6 under its bottom
    };
    explicit AddressSuggestionsOverlay(QWidget *page);
    AddressSuggestionsOverlay(QWidget *page, Look look);
    ~AddressSuggestionsOverlay() override;

    void setField(QWidget *field);
    void followScroll(QAbstractScrollArea *area);
    // The panel shows this (created when needed), or goes when not wanted.
    void sync(bool wanted, bool searching, const QString &errorText,
              const QList<QVTGooglePlaceSuggestion> &suggestions);
    void remove();
    // The panel while it is there, else null.
    AddressSuggestionsPanel *panel() const { return m_panel; }

Q_SIGNALS:
    void picked(const QVTGooglePlaceSuggestion &suggestion);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    int panelWidth() const;

    QPointer<QWidget> m_page;
    QPointer<QWidget> m_field;
    QPointer<QWidget> m_layer;
    QPointer<AddressSuggestionsPanel> m_panel;
    Look m_look;
};
