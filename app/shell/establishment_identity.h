#pragma once

// An establishment's name as a title with its address under it, in small
// secondary text when there is one. Used by the multi-restaurant cards and
// the business settings page.

#include "frame/theme.h"

#include <QJsonObject>
#include <QWidget>

#include <optional>

class PageTitle;
class QLabel;

class EstablishmentIdentity : public QWidget
{
    Q_OBJECT
public:
    // establishment: the backend's object ("name", "address"); titleStyle:
    // none for the title's own style.
    explicit EstablishmentIdentity(const QJsonObject &establishment, std::optional<TextStyle> titleStyle = std::nullopt,
                                   QWidget *parent = nullptr);

    PageTitle *title() const { return m_title; }
    // The address line; null when the trimmed address is empty.
    QLabel *address() const { return m_address; }

    // The title's style when the caller gives none.
    static TextStyle defaultTitleStyle();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyAddressLook();

    PageTitle *m_title = nullptr;
    QLabel *m_address = nullptr;
};
