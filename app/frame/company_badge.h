#pragma once

// The establishment's name and badge (sidebar, top bars).

#include "frame/article_image.h"

#include <QWidget>

// The trimmed name, or "QUORVANTE" when blank.
QString qvtCompanyDisplayName(const QString &name);
// One to three upper-case characters for the badge ("QVT" as the last resort).
QString qvtCompanyShortLabel(const QString &name);

// A square badge: the logo covering it, or the initials when there is no logo
// or it fails to load.
class CompanyMenuBadge : public QWidget
{
    Q_OBJECT
public:
    CompanyMenuBadge(const QString &companyName, const QString &logoUrl, qreal size = 38, QWidget *parent = nullptr);
    QString initials() const { return m_initials; }
    bool showsLogo() const { return m_logoLoaded; }
    QSize sizeHint() const override { return QSize(int(m_size), int(m_size)); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_initials;
    std::optional<ImageSource> m_logo;
    bool m_logoLoaded = false;
    qreal m_size;
    FittedImage m_picture;
};

inline CompanyMenuBadge *qvtCompanyMenuBadge(const QString &companyName, QWidget *parent, const QString &logoUrl,
                                             qreal size = 38)
{
    return new CompanyMenuBadge(companyName, logoUrl, size, parent);
}
